#include "ConverterApplication/interface/renderers/LumoRendererFactory.h"

#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"

namespace {

template <class Clip>
bool isClip(LumoMediaObject const& clip)
{
    return dynamic_cast<Clip const*>(&clip) != nullptr;
}

// One instance per class and number, made on first use and never released:
// cells draw with them until the process ends.
template <class Renderer, int Instance = 0>
Renderer& sharedRenderer()
{
    static auto* const shared = new Renderer;
    return *shared;
}

struct FactoryRow {
    bool (*matches)(LumoMediaObject const&);
    LumoMediaObjectRenderer& (*renderer)();
};

// A renderer accessor as the rows hold it.
template <auto Accessor>
LumoMediaObjectRenderer& asRenderer()
{
    return Accessor();
}

// Most derived classes first: a row answers for its subclasses too.
FactoryRow const FactoryRows[] = {
    {isClip<LumoKlobTakeMedia>, asRenderer<LumoRendererFactory::takeRenderer>},
    {isClip<LumoKlobClipMedia>, asRenderer<LumoRendererFactory::cardClipRenderer>},
    {isClip<LumoOmbraClipListMedia>, asRenderer<LumoRendererFactory::clipListRenderer>},
    {isClip<LumoOmbraClipMedia>, asRenderer<LumoRendererFactory::discClipRenderer>},
};

} // namespace

LumoMediaObjectRenderer* LumoRendererFactory::renderer(LumoMediaObject const* clip)
{
    if (clip == nullptr)
        return nullptr;
    for (FactoryRow const& row : FactoryRows)
        if (row.matches(*clip))
            return &row.renderer();
    return nullptr;
}

LumoOmbraClipRenderer& LumoRendererFactory::discClipRenderer()
{
    return sharedRenderer<LumoOmbraClipRenderer>();
}

LumoOmbraClipListRenderer& LumoRendererFactory::clipListRenderer()
{
    return sharedRenderer<LumoOmbraClipListRenderer>();
}

LumoOmbraClipRenderer& LumoRendererFactory::cardClipRenderer()
{
    return sharedRenderer<LumoOmbraClipRenderer, 1>();
}

LumoKlobTakeRenderer& LumoRendererFactory::takeRenderer()
{
    return sharedRenderer<LumoKlobTakeRenderer>();
}
