// A movie controller that records, by name and in order, each operation the
// transport and mark keys send it.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"

#include <string>
#include <utility>
#include <vector>

// Each override only appends its own name and calls nothing else, so the list holds exactly the
// calls the code under test made, repeats included.
class RecordingMovieController : public MovieControllerOutlet {
public:
    // Grows until take() empties it; reading it directly leaves the entries in place.
    std::vector<std::string> sent;
    // Hands over the list and leaves an empty one, so each check sees only the calls since the
    // last. After setMarkInPoint() and jklDoL(), it returns those two names in that order, and a
    // second take() returns nothing.
    std::vector<std::string> take() { return std::exchange(sent, {}); }

    void setMarkInPoint() override { sent.push_back("setMarkInPoint"); }
    void gotoMarkInPoint() override { sent.push_back("gotoMarkInPoint"); }
    void deleteMarkInPoint() override { sent.push_back("deleteMarkInPoint"); }
    void setMarkOutPoint() override { sent.push_back("setMarkOutPoint"); }
    void gotoMarkOutPoint() override { sent.push_back("gotoMarkOutPoint"); }
    void deleteMarkOutPoint() override { sent.push_back("deleteMarkOutPoint"); }
    void setInOutToWholeClip() override { sent.push_back("setInOutToWholeClip"); }
    void clearInOutSelection() override { sent.push_back("clearInOutSelection"); }
    void jklDoJ() override { sent.push_back("jklDoJ"); }
    void jklDoK() override { sent.push_back("jklDoK"); }
    void jklDoL() override { sent.push_back("jklDoL"); }
    void playMovie() override { sent.push_back("playMovie"); }
    // Recorded separately from playMovie, so a test can tell whether the check was sent before the
    // play.
    void checkEndOfMovieBeforePlaying() override { sent.push_back("checkEndOfMovieBeforePlaying"); }
    void goToNextEssenceMark() override { sent.push_back("goToNextEssenceMark"); }
    void goToPreviousEssenceMark() override { sent.push_back("goToPreviousEssenceMark"); }
    void goToPreviousEditPoint() override { sent.push_back("goToPreviousEditPoint"); }
    void goToNextEditPoint() override { sent.push_back("goToNextEditPoint"); }
    void goToPreviousFrame() override { sent.push_back("goToPreviousFrame"); }
    void goToNextFrame() override { sent.push_back("goToNextFrame"); }
    void addMarkInOutPoint() override { sent.push_back("addMarkInOutPoint"); }
};
