// The header metadata of the ffmpeg clips parses into models, which our coder
// writes back and our parser reads again unchanged; the descriptors agree
// with what ffprobe sees.
#include "Model/MetadataModelCoder.h"
#include "Model/MetadataModelParser.h"
#include "Model/MultipleDescriptor.h"
#include "Model/PictureDescriptors.h"
#include "Model/Preface.h"
#include "Model/SoundDescriptors.h"
#include "Model/tests/ModelTestSupport.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFMetadataStream.h"
#include "Stream/MXFReader.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Keeps the models in the order in which the parser delivers them, so that the test can pick the
// first.
struct ModelCollector : MXFMetadataModelHandler {
    std::vector<MetadataModel> models;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const& objects) override { models.push_back(objects); }
};

// Returns the tool's output with its closing line break, so expected texts need one too. The path
// and the template stand in single quotes in the command and must not contain one themselves.
std::string mediainfo(std::string const& path, std::string const& inform)
{
    return runCommand("mediainfo --Inform='" + inform + "' '" + path + "'").text;
}

// Returns the first descriptor of type T in package order, or null if there is none. A multiple
// descriptor is not a candidate itself: its sub-descriptors are tried in turn, and if none fits,
// the search goes on with the next package. The preface must have a content storage, as the
// pointer is used unchecked.
template <class T>
std::shared_ptr<T const> findDescriptor(Preface const& preface)
{
    auto const storage = preface.contentStorage();
    for (std::size_t p = 0; p < storage->countPackages(); ++p) {
        auto const source = std::dynamic_pointer_cast<SourcePackage const>(storage->getPackage(p));
        if (!source)
            continue;
        if (auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(source->descriptor())) {
            for (std::size_t i = 0; i < multiple->countSubDescriptors(); ++i)
                if (auto const found = std::dynamic_pointer_cast<T const>(multiple->getSubDescriptor(i)))
                    return found;
        } else if (auto const found = std::dynamic_pointer_cast<T const>(source->descriptor())) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

TEST(MetadataStreamFixtures, HeaderMetadataParsesCodesAndParsesAgain)
{
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        auto const factory = makeToolkitFactory(false);
        RecordingErrorHandler errors;
        ModelCollector collected;
        MXFMetadataModelParser modelParser(collected, *factory);
        modelParser.setErrorHandler(&errors);
        // The chain is built from its far end: the reader feeds this parser, which passes sets to
        // the model parser, which hands finished models to the collector. Both parsers report to
        // the same recorder.
        MXFMetadataParser metadataParser(modelParser);
        metadataParser.setErrorHandler(errors);
        MXFReader reader;
        reader.setMetadataHandler(metadataParser);
        std::ifstream file(path, std::ios::binary);
        reader.read(file);
        ASSERT_FALSE(collected.models.empty());
        // Only reports of something unrecognized count against a clip here. The second parse is
        // held to more: it reads our own output and must report nothing at all.
        for (std::string const& report : errors.events)
            EXPECT_EQ(report.find("unrecognized"), std::string::npos) << report;
        // Only the first model is followed. Its single root must be the preface, from which
        // findDescriptor reaches the packages.
        MetadataModel const& model = collected.models.front();
        ASSERT_EQ(model.size(), 1u);
        auto const preface = std::dynamic_pointer_cast<Preface>(model.front());
        ASSERT_NE(preface, nullptr);

        // Code the model and parse the octets again.
        VerifiedKLVWriter out;
        // This writes a bare metadata region with no partition pack around it, so the octets are
        // read back with GenericKLVReader and not with MXFReader.
        MXFMetadataCoder coder(out.monitor);
        MXFMetadataModelCoder modelCoder(coder, *factory);
        modelCoder.startMetadata();
        modelCoder.model(model);
        modelCoder.endMetadata();
        std::vector<unsigned char> const bytes = out.bytes();
        std::string const text(bytes.begin(), bytes.end());
        std::istringstream again(text);
        ModelCollector reparsed;
        RecordingErrorHandler againErrors;
        MXFMetadataModelParser secondModelParser(reparsed, *factory);
        secondModelParser.setErrorHandler(&againErrors);
        MXFMetadataParser secondParser(secondModelParser);
        secondParser.setErrorHandler(againErrors);
        GenericKLVReader klv(secondParser);
        klv.parse(again);
        EXPECT_TRUE(againErrors.events.empty());
        ASSERT_EQ(reparsed.models.size(), 1u);
        // The two prefaces are separate objects, so comparing the pointers would fail even for
        // equal contents. Their encodings are compared instead.
        EXPECT_EQ(encodeModel(*factory, reparsed.models[0].front()), encodeModel(*factory, preface));

        // The descriptors say what an independent reader sees.
        auto const picture = findDescriptor<PictureDescriptor>(*preface);
        auto const sound = findDescriptor<SoundDescriptor>(*preface);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(sound, nullptr);
        // With frame layout 1 the descriptor's height counts one field, so it is doubled to match
        // the frame height the tool prints: 540 becomes 1080. The width stays as it is.
        unsigned const fieldsPerFrame = picture->frameLayout() == 1 ? 2 : 1;
        // The display size goes before the stored size, which may include padding, as with 1088
        // rows stored and 1080 shown.
        unsigned const width = picture->hasDisplayWidth() ? picture->displayWidth() : picture->storedWidth();
        unsigned const height =
            (picture->hasDisplayHeight() ? picture->displayHeight() : picture->storedHeight()) * fieldsPerFrame;
        EXPECT_EQ(mediainfo(path, "Video;%Width%,%Height%"),
                  std::to_string(width) + "," + std::to_string(height) + "\n");
        EXPECT_EQ(mediainfo(path, "Audio;%Channel(s)%,%BitDepth%"),
                  std::to_string(sound->channelCount()) + "," + std::to_string(sound->quantizationBits()) + "\n");
    }
}
