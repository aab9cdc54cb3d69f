// What the converters read of an edit unit's essence dictionary, as views of
// the reader's bytes, and the small copies they make of records and
// descriptions.
#pragma once

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/MediaSamples.h"

#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "QuickTime/Handles.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace EssenceBytes {

inline std::span<std::uint8_t const> of(Foundation::Data const& data)
{
    return {data.data(), data.size()};
}

// The picture element; empty when there is none.
inline std::span<std::uint8_t const> picture(Foundation::Dictionary const& essence)
{
    Foundation::Data const* element = PaldMXFEssenceAccessors::pictureElement(essence);
    return element ? of(*element) : std::span<std::uint8_t const>{};
}

// The sound elements in element order; one that is not data counts as empty.
inline std::vector<std::span<std::uint8_t const>> soundElements(Foundation::Dictionary const& essence)
{
    std::vector<std::span<std::uint8_t const>> elements;
    if (Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(essence)) {
        elements.reserve(sound->size());
        for (Foundation::Value const& element : *sound)
            elements.push_back(element.is<Foundation::Data>() ? of(element.as<Foundation::Data>())
                                                              : std::span<std::uint8_t const>{});
    }
    return elements;
}

// A record's bytes as an image description extension takes them; nothing
// for no record.
template <class Record>
std::optional<std::vector<std::uint8_t>> ofRecord(Record const* record)
{
    if (record == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(sizeof(Record));
    std::memcpy(bytes.data(), record, sizeof(Record));
    return bytes;
}

template <class Record>
std::optional<std::vector<std::uint8_t>> ofRecord(Record const& record)
{
    return ofRecord(&record);
}

inline std::vector<std::uint8_t> ofHandle(QuickTime::Handle handle)
{
    return std::vector<std::uint8_t>(*handle, *handle + QuickTime::GetHandleSize(handle));
}

// A new handle of `size` zero bytes read as a `Record`; `outOfMemory` (one
// of the engine's out-of-memory exceptions) when there is no room.
template <class Record>
UniqueHandle<Record> clearedHandle(std::size_t size, void (*outOfMemory)())
{
    QuickTime::Handle const handle = QuickTime::NewHandleClear(static_cast<QuickTime::Size>(size));
    if (handle == nullptr)
        outOfMemory();
    return UniqueHandle<Record>(reinterpret_cast<Record**>(handle));
}

// A new sound description handle holding the bytes; the sound out-of-memory
// exception when there is no room.
inline UniqueHandle<QuickTime::SoundDescription> soundDescription(std::vector<std::uint8_t> const& bytes)
{
    QuickTime::Handle const handle = QuickTime::NewHandleWithBytes(bytes.data(), static_cast<QuickTime::Size>(bytes.size()));
    if (handle == nullptr)
        Pald::ThrowOOMConverterSoundEssence();
    return UniqueHandle<QuickTime::SoundDescription>(reinterpret_cast<QuickTime::SoundDescriptionHandle>(handle));
}

} // namespace EssenceBytes
