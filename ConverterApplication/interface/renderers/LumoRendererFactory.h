// The renderer that draws a clip, chosen by the clip's class. Each renderer
// is one shared instance, made on first use and kept for the run; card clips
// have a clip renderer instance of their own, apart from the disc clips'.
#pragma once

#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"

class LumoRendererFactory {
public:
    // None for a clip of the base class (or none).
    static LumoMediaObjectRenderer* renderer(LumoMediaObject const* clip);

    static LumoOmbraClipRenderer& discClipRenderer();
    static LumoOmbraClipListRenderer& clipListRenderer();
    static LumoOmbraClipRenderer& cardClipRenderer();
    static LumoKlobTakeRenderer& takeRenderer();
};
