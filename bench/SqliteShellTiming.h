// The sqlite3 shell as the benchmarks' baseline: a script run over a
// catalogue file, the real times its ".timer on" prints, and a catalogue
// statement as the shell runs it with the same values bound by
// ".parameter set".
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline double benchMedian(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the command prints (through the shell).
inline std::string benchCommandOutput(std::string const& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t const n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// What the shell prints for the script over the catalogue (the script is
// written into the folder).
inline std::string benchSqliteShell(std::string const& database, std::string const& script, std::string const& folder)
{
    std::string const input = folder + "/script.sql";
    std::ofstream(input) << script;
    return benchCommandOutput("sqlite3 -batch '" + database + "' < '" + input + "' 2>&1");
}

// The real times of "Run Time: real R user U sys S" lines.
inline std::vector<double> benchRunTimes(std::string const& output)
{
    std::vector<double> times;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Run Time: real "))
            times.push_back(std::atof(line.c_str() + 15));
    return times;
}

// A value as the shell's dot-commands take an SQL literal.
inline std::string benchShellLiteral(Foundation::Value const& value)
{
    if (!value.is<std::string>())
        return std::to_string(value.integerValue());
    std::string text = "'";
    for (char c : value.as<std::string>())
        text += c == '\'' ? std::string("''") : std::string(1, c);
    return "\"" + text + "'\"";
}

// The statement run `runs` times with its values bound, its output thrown
// away, each run timed.
inline std::string benchTimedStatementScript(LumoDatabase::Statement const& statement, int runs)
{
    std::string commands = ".parameter init\n";
    for (std::size_t i = 0; i < statement.values.size(); ++i)
        commands += ".parameter set ?" + std::to_string(i + 1) + " " + benchShellLiteral(statement.values[i]) + "\n";
    std::string numbered;
    int n = 0;
    for (char c : statement.sql) {
        numbered += c;
        // Appended apart: g++ 12 warns falsely of an overlap in "?" + text.
        if (c == '?')
            numbered += std::to_string(++n);
    }
    commands += ".output /dev/null\n.timer on\n";
    for (int run = 0; run < runs; ++run)
        commands += numbered + ";\n";
    return commands;
}
