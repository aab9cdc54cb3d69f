// Movies of pictures from essence files that ffmpeg made, built through
// the layer's calls as the converter and the index movie maker build them:
// pictures appended to a self-contained movie file, or referenced where
// they lie in the essence file; 25 pictures a second, 100 units each.
#pragma once

#include "TestSupport/Essence.h"
#include "TestSupport/MovieMaking.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr QuickTime::TimeScale pictureScale = 2500;
inline constexpr QuickTime::TimeValue pictureDuration = 100;

struct MovieOwner {
    QuickTime::Movie movie = QuickTime::NewMovie(0);
    MovieOwner() { QuickTime::SetMovieTimeScale(movie, pictureScale); }
    ~MovieOwner() { QuickTime::DisposeMovie(movie); }
};

struct PictureTrack {
    QuickTime::OSType codec;
    int width;
    int height;
    std::vector<EssenceFrame> frames;
    bool mpeg = false;
};

// The DV pictures of qt_dv_625.dv, the MPEG-2 pictures of a fixture.
PictureTrack dvTrack();
PictureTrack mpeg2Track(std::string const& fixture, QuickTime::OSType codec = QuickTime::fourCC("mp2v"),
                        int width = 352, int height = 288);

// The sample flags the converter gives MPEG-2 pictures.
QuickTime::MediaSampleFlags pictureFlags(EssenceFrame const& frame);
// The display offset of the picture at a decode index.
std::int64_t displayOffset(PictureTrack const& track, std::size_t decodeIndex);

// Appends the pictures' bytes to the movie file through the media's alias
// to that file, as the proxy conversion does.
void appendPictures(QuickTime::Media media, PictureTrack const& track, std::vector<unsigned char> const& essence,
                    ImageDescriptionOwner const& description);
// References to the pictures where they lie in the essence file, through a
// sample table, as the index movie maker does.
void referencePictures(QuickTime::Media media, PictureTrack const& track, ImageDescriptionOwner const& description,
                       short dataRefIndex);

QuickTime::Track newVideoTrack(QuickTime::Movie movie, PictureTrack const& track);
void insertWhole(QuickTime::Track track);
// A video track of the movie whose pictures are referenced where they lie
// in the essence file, through an alias (its media's data reference 1);
// its media.
QuickTime::Media referencedPictureTrack(QuickTime::Movie movie, PictureTrack const& pictures,
                                        std::string const& essencePath);

// A self-contained movie of the pictures in a new file "movie.mov" of the
// folder, whose one description has gone through `describe` first; read
// back to its model.
std::string selfContainedPictureMovie(std::string const& folder, PictureTrack const& pictures,
                                      std::vector<unsigned char> const& essence,
                                      std::function<void(QuickTime::ImageDescriptionHandle)> const& describe = {});
// A movie-only file at the path whose alias points at the essence file;
// read back to its model.
void referencePictureMovie(std::string const& path, PictureTrack const& pictures, std::string const& essencePath);

// Where an MPEG-4 visual movie holds the stream's decoder configuration:
// in the first picture and in the description's elementary stream
// descriptor, in the descriptor alone (the first picture leaves the
// stream's leading headers out), or in the first picture alone (the
// descriptor's decoder specific information is empty).
enum class Mpeg4Configuration { StreamAndDescription, DescriptionOnly, StreamOnly };

// An MPEG-4 visual movie of qt_mpeg4.m4v, self-contained, with an
// elementary stream descriptor in its description.
std::string mpeg4PictureMovie(std::string const& folder, Mpeg4Configuration where);

// The picture ffmpeg decodes at a display index of a movie, as RGBA at the
// size; `inputOptions` go before the input ("-enable_drefs 1").
std::vector<unsigned char> ffmpegPicture(std::string const& movie, std::string const& inputOptions, long displayIndex,
                                         int width, int height);
// The largest difference of any channel of any pixel (256 for images of
// other sizes).
int largestDifference(QuickTime::Image const& image, std::vector<unsigned char> const& expected);
