// Send whole in-memory elements into a KLV chain as complete event
// sequences. Sets and packs get their declared length computed from their
// items and from the tag and length sizes their key declares, so that it
// equals what a writer downstream puts out.
#pragma once

#include "KLV/KLVHandler.h"
#include "KLV/KLVKey.h"

#include <utility>
#include <vector>

void writeKLVItem(KLVHandler& handler, KLVKey const& key, unsigned char const* data, unsigned long long length);

void writeKLVFixedLengthPack(KLVHandler& handler, KLVKey const& key, std::vector<unsigned char> const& value);

// `lengthForm` sizes BER item lengths and is announced to the handler before
// the pack starts, so the pack's own length and its BER item lengths are coded
// in the form they were sized with. For fixed-size item lengths a form that is
// no BER form is not announced.
void writeKLVVariableLengthPack(KLVHandler& handler, KLVKey const& key,
                                std::vector<std::vector<unsigned char>> const& items, unsigned char lengthForm);

// As above, for a local set: items are (local tag, value) pairs, written in order.
void writeKLVLocalSet(KLVHandler& handler, KLVKey const& key,
                      std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items,
                      unsigned char lengthForm);
