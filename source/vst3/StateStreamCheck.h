#pragma once

#include <cstddef>

/** Decides whether JUCE's VST 3 component may read a state stream.

    JUCE 7.0.5's component trusts what it reads: the offsets of a "VstW" block
    and of a .vstpreset file's chunk list, the bank's chunk size (a negative
    one makes it read in front of the stream), the length of its private-data
    trailer (a length larger than the chunk makes it read outside the stream),
    and the counts and sizes inside that trailer's ValueTree (a count of two
    billion array elements or a two-gigabyte binary value costs that much time
    or memory whatever the stream holds).

    A stream passes only in one of the two framings a VST 3 host writes for
    this plug-in, with every offset and size inside the stream, and a trailer,
    when there is one, that holds what JUCE writes there: one tree with plain
    properties (numbers, switches and text) and no children. The processor's
    own chunk inside is not judged here; the processor's restore ignores a
    chunk it cannot use.
*/
namespace StateStreamCheck
{
/** A "VstW" block, as JUCE writes the component state. */
bool isAcceptableVstWBlock (const char* data, std::size_t size) noexcept;

/** A .vstpreset file whose "Comp" entries are acceptable "VstW" blocks. */
bool isAcceptablePresetFile (const char* data, std::size_t size) noexcept;

/** Either of the two. */
bool isAcceptable (const char* data, std::size_t size) noexcept;
} // namespace StateStreamCheck
