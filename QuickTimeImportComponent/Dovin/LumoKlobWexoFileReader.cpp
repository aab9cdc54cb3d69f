/*
 * Holds one clip object for the current path and opens it only when readWexoFile or wexoFile is
 * called; a flag makes later calls return at once. setPath starts over with an unopened clip.
 */
#include "QuickTimeImportComponent/Dovin/LumoKlobWexoFileReader.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <exception>

std::shared_ptr<LumoKlobWexoFileReader> LumoKlobWexoFileReader::readerWithPath(std::string const& path)
{
    auto reader = std::make_shared<LumoKlobWexoFileReader>();
    reader->setPath(path);
    return reader;
}

void LumoKlobWexoFileReader::setPath(std::string const& path)
{
    // After a failed open, path refers to path_ itself; the self-assignment leaves it unchanged.
    path_ = path;
    wexofile_ = std::make_shared<nsWexoFile::WexoFileClip>(util::widen(path), L"");
    readFile_ = false;
}

void LumoKlobWexoFileReader::readWexoFile()
{
    // Before any setPath there is no clip, and wexoFile then returns null.
    if (readFile_ || !wexofile_)
        return;
    // Kept until the handlers are left, so the clip is replaced before the exception goes out.
    std::string failure;
    try {
        wexofile_->Open();
        wexofile_->InitialiseEssence();
    } catch (std::exception const& exception) {
        failure = std::string("Exception opening Ombra Wexo file (") + exception.what() + ")";
    } catch (char const* text) {
        failure = std::string("Exception opening Ombra Wexo file (") + (text != nullptr ? text : "") + ")";
    } catch (...) {
        failure = "Unknown exception opening Ombra Wexo file";
    }
    if (!failure.empty()) {
        // A clip that failed part way is read afresh by the next call.
        setPath(path_);
        LumoExtensions::throwString(failure);
    }
    readFile_ = true;
}

std::shared_ptr<nsWexoFile::WexoFileClip> LumoKlobWexoFileReader::wexoFile()
{
    readWexoFile();
    return wexofile_;
}
