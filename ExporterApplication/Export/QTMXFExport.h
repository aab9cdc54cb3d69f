// One export run: a QuickTime movie written as one MXF clip file. The run
// opens the output, makes the toolkit's writer over it, opens the movie as
// a MovieSource and lets the toolkit's driver write the whole file. Start,
// progress and end go to a delegate; any failure ends the run with one
// short message the user sees (a Foundation::Exception "Export Failed"):
// for a movie the export refuses, a sentence that says what the movie is
// and what this system exports instead. The technical text of any other
// failure goes to standard error when the log is on ("WriteLog"). Into a path, the
// clip is written as a PartialClipFile and named only when complete; into a
// descriptor, the caller owns what the descriptor names.
#pragma once

#include "Export/MovieSource.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Foundation {
class UserDefaults;
}

namespace util::cmd {
// A request that cannot be carried out as asked ("cannot open output file").
class bad_usage : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
} // namespace util::cmd

class QTMXFExportDelegate {
public:
    virtual ~QTMXFExportDelegate() = default;
    virtual void exportDidStartWithID(long id) = 0;
    // A fraction from 0 to 1.
    virtual void exportDidProgressWithID(long id, float percentage) = 0;
    virtual void exportDidEndWithID(long id) = 0;
};

class QTMXFExport;

// What the movie source tells the run: progress passes on, the first and
// last error is kept to choose the user's message.
class QTMXFExportCallback : public MovieSource::Callback {
public:
    explicit QTMXFExportCallback(QTMXFExport& run) : run_(run) {}
    void progress(long long done, long long total) override;
    void error(std::string const& text, long code) override;

    bool errorSeen = false;
    long errorCode = 0;
    std::string errorText;

private:
    QTMXFExport& run_;
};

class QTMXFExport {
public:
    // The export server's defaults ("com.vorn.quel.outpost"), with BufferSize
    // 65536 and UseBoostStreams YES registered on first use.
    static Foundation::UserDefaults& defaults();
    static void initialize();
    static std::size_t bufferSize();
    static bool useBoostStreams();
    static bool writeLog();

    // Writes the movie at `moviePath` as a new file at `mxfPath`, which must
    // not exist: the clip is written under a temporary name beside it and
    // renamed into place when complete, never replacing a file that
    // appeared meanwhile. Returns when the file is in place; throws
    // Foundation::Exception "Export Failed" with the user's message
    // otherwise, leaving nothing at either name. Anamorphic:
    // MovieSource::Anamorphic.
    void exportMovie(std::string const& moviePath, long id, std::string const& mxfPath, int anamorphic,
                     QTMXFExportDelegate* delegate);
    // The same into a descriptor the caller created exclusively; the run
    // takes it over and closes it.
    void exportMovie(std::string const& moviePath, long id, int mxfDescriptor, int anamorphic,
                     QTMXFExportDelegate* delegate);

    // The output stream over the opened descriptor (which it owns); tests
    // put a failing stream here. Empty: the configured stream.
    std::function<std::shared_ptr<std::ostream>(int descriptor)> streamFactory;

    void progress(long long done, long long total);
    void error(std::string const& text, long code) {}

private:
    // Without an output, `outputRefusal` says why (none: "Error opening MXF file").
    void run(std::string const& moviePath, int descriptor, int anamorphic, bool outputOpened,
             std::optional<std::string> const& outputRefusal = std::nullopt);

    long id_ = 0;
    QTMXFExportDelegate* delegate_ = nullptr;
};

// The product identification that every exported file names.
PaldProductIdentification exportProductIdentification();
