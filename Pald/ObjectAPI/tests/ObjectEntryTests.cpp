/*
 * Checks how file objects are opened and how failures are worded, without needing a real clip. The
 * first test sends unusable input through the PaldObjCAPI entry points and compares the name and
 * opening words of each exception. The other two build a PaldMXFImpl directly and give it a stream
 * without opening it, which lets them look at the display name and at the answers of an unopened
 * object on their own.
 */
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldObjCAPI.h"

#include "IO/PaldFileStream.h"
#include "MemoryStream.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

using Foundation::Exception;

TEST(ObjectEntry, WhatCannotBeOpenedRaisesItsNamedException)
{
    // Declared before the table because the lambdas below capture its path and write into it when
    // they are called.
    TemporaryFolder const temporary;
    std::string const& folder = temporary.path();
    std::string const missing = folder + "/missing.mxf";
    struct Case {
        char const* what;
        // Deferred so that the throw happens inside the loop's try block and not while the table
        // is being built.
        std::function<void()> call;
        std::string name;
        // Only the beginning is compared. Rows ending in "(" leave the underlying cause after the
        // parenthesis open.
        std::string reasonStart;
    } const cases[] = {
        {"empty path", [] { PaldObjCAPI::createWithFile(""); }, PaldInvalidArgumentException,
         "Path argument to '+[PaldObjCAPI createWithFile]' cannot be nil or empty"},
        {"missing file", [&] { PaldObjCAPI::createWithFile(missing); }, PaldInvalidArgumentException,
         "Path argument '" + missing + "' to '+[PaldObjCAPI createWithFile]' does not point to a readable file"},
        {"folder", [&] { PaldObjCAPI::createWithFile(folder); }, PaldInvalidArgumentException,
         "Path argument '" + folder + "' to '+[PaldObjCAPI createWithFile]' does not point to a readable file"},
        {"no stream", [] { PaldObjCAPI::createWithStream(nullptr); }, PaldInvalidArgumentException,
         "Stream argument to '+[PaldObjCAPI createWithStream]' cannot be nil"},
        {"URL", [] { PaldObjCAPI::createWithURL("file:///clip.mxf"); }, "Unimplemented selector",
         "The selector '+[PaldObjCAPI createWithURL]' is not currently implemented"},
        {"data", [] { PaldObjCAPI::createWithData({0x06, 0x0E}); }, "Unimplemented selector",
         "The selector '+[PaldObjCAPI createWithData]' is not currently implemented"},
        // Opening reads the header metadata; bytes that are not MXF fail there.
        {"empty stream", [] { PaldObjCAPI::createWithStream(std::make_shared<MemoryStream>(std::string())); },
         "Exception reading metadata", "Error reading metadata from file '<Unknown>' ("},
        {"text stream", [] { PaldObjCAPI::createWithStream(std::make_shared<MemoryStream>("not a clip\n")); },
         "Exception reading metadata", "Error reading metadata from file '<Unknown>' ("},
        {"text file", [&] { PaldObjCAPI::createWithFile(temporary.write("notes.mxf", std::string("not a clip\n"))); },
         "Exception reading metadata", "Error reading metadata from file 'notes.mxf' ("},
        {"metadata of a missing file", [&] { PaldObjCAPI::readMetadataFromFile(missing); },
         "Exception reading metadata", "Error reading metadata from file 'missing.mxf' (bad open"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Non-fatal, so the remaining rows still run; without it a call that returns normally
            // would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (Exception const& failure) {
            EXPECT_EQ(failure.name(), c.name);
            // A reason shorter than the expected start makes substr return all of it, so the
            // comparison fails instead of throwing.
            EXPECT_EQ(failure.reason().substr(0, c.reasonStart.size()), c.reasonStart) << failure.reason();
        }
    }
}

TEST(ObjectEntry, FailureTextsNameTheFileByTheLastComponentOfItsPath)
{
    TemporaryFolder const temporary;
    std::string const file = temporary.write("clip.mxf", std::string("bytes"));
    auto memory = [] { return std::make_shared<MemoryStream>(std::string("bytes")); };
    auto onDisk = [&] { return std::make_shared<PaldFileStream>(file); };
    struct Case {
        std::optional<std::string> path;
        // A factory gives each row its own stream, since setPath can change the path a stream
        // carries and a shared one would pass it on to the next row.
        std::function<std::shared_ptr<PaldMXFStream>()> stream;
        std::string shown;
    } const cases[] = {
        {std::nullopt, memory, "<Unknown>"},
        {std::nullopt, onDisk, "clip.mxf"},
        {"/media/disc/Clip/C0001.MXF", memory, "C0001.MXF"},
        {"/media/disc/Clip/", memory, "Clip"},
        {"C0001.MXF", onDisk, "C0001.MXF"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shown);
        auto const mxf = PaldMXFImpl::create();
        mxf->setStream(c.stream());
        // Called even with nullopt: the second row still expects "clip.mxf", so an absent path
        // must leave the stream's own name in use. A given path wins over it, and
        // "/media/disc/Clip/" shows as "Clip" despite the trailing slash.
        mxf->setPath(c.path);
        EXPECT_EQ(mxf->exceptionDisplayPath(), c.shown);
    }

    // A stream that knows its path is given the file object's.
    auto const stream = onDisk();
    auto const mxf = PaldMXFImpl::create();
    mxf->setStream(stream);
    mxf->setPath("/media/disc/Clip/C0002.MXF");
    EXPECT_EQ(stream->path(), "/media/disc/Clip/C0002.MXF");
}

TEST(ObjectEntry, AnObjectThatWasNotOpenedHasNothingToReadFrom)
{
    auto const mxf = PaldMXFImpl::create();
    mxf->setStream(std::make_shared<MemoryStream>(std::string("not a clip")));
    // Plain queries answer with zero or nothing here, while the requests below for essence and
    // index must raise.
    EXPECT_EQ(mxf->duration(), 0);
    EXPECT_FALSE(mxf->userMetadata().has_value());
    try {
        // Creating the reader and asking it for a unit share one try block, so either step may
        // raise.
        mxf->createRandomReader()->getEssenceAtIndex(0);
        ADD_FAILURE() << "no exception";
    } catch (Exception const& failure) {
        EXPECT_EQ(failure.name(), "Essence Exception");
    }
    try {
        mxf->indexTable();
        ADD_FAILURE() << "no exception";
    } catch (Exception const& failure) {
        EXPECT_EQ(failure.name(), "Index Exception");
        EXPECT_FALSE(failure.reason().empty());
    }
}
