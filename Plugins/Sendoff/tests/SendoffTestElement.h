// An item of the host for the export plug-in's tests and fuzz target: a
// selected element whose interchange document is given, rendering by
// writing a few bytes to the URL's path and answering the status given,
// each render told to the log when there is one.
#pragma once

#include "HostInterface.h"
#include "HostProject.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class SendoffTestElement : public HostElement {
public:
    explicit SendoffTestElement(std::optional<std::string> document, std::string name = "Item",
                                std::vector<std::string>* log = nullptr, int status = 0)
        : document_(std::move(document)), name_(std::move(name)), log_(log), status_(status)
    {
    }
    std::string type(int) const override { return "sequence"; }
    std::string name() const override { return name_; }
    bool isSelected() const override { return true; }
    long childCount() const override { return 0; }
    HostElement* childByIndex(long) const override { return nullptr; }
    HostElement* parentElement() const override { return nullptr; }
    long countPropertiesByType(std::string const&) const override { return 0; }
    std::optional<std::vector<std::uint8_t>> retrieveProperty(std::string const&, long) const override { return {}; }
    std::optional<std::vector<std::uint8_t>> retrieveXMLRepresentation(std::string const&, double,
                                                                       unsigned) const override
    {
        if (!document_)
            return std::nullopt;
        return std::vector<std::uint8_t>(document_->begin(), document_->end());
    }
    int exportQuickTimeMovie(std::string const& url, std::optional<std::string> const& preset, unsigned flags) override
    {
        char flagText[16];
        std::snprintf(flagText, sizeof flagText, "0x%x", flags);
        if (log_ != nullptr)
            log_->push_back("render " + preset.value_or("(own settings)") + " " + flagText);
        rendered = EditorHost::pathOfFileURL(url).value_or("");
        if (!rendered.empty())
            std::ofstream(rendered, std::ios::binary) << "part of a movie";
        return status_;
    }

    std::string rendered;

private:
    std::optional<std::string> document_;
    std::string name_;
    std::vector<std::string>* log_;
    int status_;
};
