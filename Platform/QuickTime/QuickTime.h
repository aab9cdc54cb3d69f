// The movie layer as a whole: include this for every call of it.
#pragma once

#include "QuickTime/Alias.h"
#include "QuickTime/CoreAudio.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Movies.h"
#include "QuickTime/Properties.h"
#include "QuickTime/Samples.h"
#include "QuickTime/Types.h"
#include "QuickTime/UserData.h"
#include "QuickTime/WiredActions.h"
