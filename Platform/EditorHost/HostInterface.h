// What an editing application offers the data-interchange plug-ins it loads,
// and what such a plug-in offers it: the plug-in registers its commands,
// then runs one on the host's elements (projects, bins, sequences, clips),
// reading their interchange documents and rendering them into movies.
// A module exports one factory:
//   extern "C" PRODataInterchange* createDataInterchangePlugin();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {
class Bundle;
}

// Command locations in the host's menus.
inline constexpr int kHostCommandLocationImport = 1;
inline constexpr int kHostCommandLocationExport = 2;

// exportQuickTimeMovie's flags.
inline constexpr unsigned kHostExportVideo = 0x1;
inline constexpr unsigned kHostExportAudio = 0x2;
inline constexpr unsigned kHostExportSelfContained = 0x4;
inline constexpr unsigned kHostExportRecompress = 0x8;
inline constexpr unsigned kHostExportSelectionOnly = 0x10;
// Its answers: 0, or a code from 1 to 24; 23 is the user's cancel.
inline constexpr int kHostExportUserCancelled = 23;

class HostElement {
public:
    virtual ~HostElement() = default;
    // "root", "project", "bin", "sequence" or "clip" at index 0; empty at
    // any other index.
    virtual std::string type(int index) const = 0;
    virtual std::string name() const = 0;
    virtual bool isSelected() const = 0;
    virtual long childCount() const = 0;
    // Children count from 1; null outside 1 to childCount.
    virtual HostElement* childByIndex(long index) const = 0;
    // Null for the root.
    virtual HostElement* parentElement() const = 0;
    virtual long countPropertiesByType(std::string const& propertyType) const = 0;
    // The property's bytes, counting from 1; none outside.
    virtual std::optional<std::vector<std::uint8_t>> retrieveProperty(std::string const& propertyType,
                                                                      long index) const = 0;
    // An interchange document whose only child is this element; none for a
    // format the host does not write or an element it cannot.
    virtual std::optional<std::vector<std::uint8_t>> retrieveXMLRepresentation(std::string const& format,
                                                                               double version,
                                                                               unsigned flags) const = 0;
    // Renders the element into a movie at a "file://" URL (the path
    // percent-escaped as UTF-8); presetName none: the element's own
    // settings.
    virtual int exportQuickTimeMovie(std::string const& fileURL, std::optional<std::string> const& presetName,
                                     unsigned flags) = 0;
};

class HostServices {
public:
    virtual ~HostServices() = default;
    // The element the command applies to; may be null.
    virtual HostElement* retrieveDefaultElement() = 0;
    // The parent of the open projects.
    virtual HostElement* retrieveRootElement() = 0;
};

class HostRegistration {
public:
    virtual ~HostRegistration() = default;
    // Adds a command to the host's menus; answers 0 and the command's
    // identifier, or a status other than 0.
    virtual int registerDataInterchangeCommand(std::string const& userData, std::string const& name, int location,
                                               int dataScope, unsigned flags, long* commandID) = 0;
};

class PRODataInterchange {
public:
    virtual ~PRODataInterchange() = default;
    // The plug-in's folder, given before registration, for its resources.
    virtual void setBundle(std::shared_ptr<Foundation::Bundle> bundle) { bundle_ = std::move(bundle); }
    // Registers the commands; answers 0 or the status that refuses the
    // plug-in.
    virtual int dataInterchangePlugin(HostRegistration& registrationServices) = 0;
    virtual int executeCommand(long commandID, HostServices& hostServices, HostElement* defaultElement,
                               std::string const& userData) = 0;

protected:
    std::shared_ptr<Foundation::Bundle> bundle_;
};

using CreateDataInterchangePlugin = PRODataInterchange* (*)();
