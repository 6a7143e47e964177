/*
 * Carries bytes between the engine and the JavaScript side: SourceStream reads from a tracked
 * position, and SinkFile supplies libsndfile's callbacks, with itself as their user pointer. A
 * SinkFile must therefore stay in place until the handle from open is closed.
 */
#include "Streams.h"

#include "audiofiles/Positions.h"

namespace Web
{
SourceStream::SourceStream (int sourceId) : source (sourceId), size ((juce::int64) quillanthorpe_source_size (sourceId))
{
}

int SourceStream::read (void* destination, int numBytes)
{
    // With size 100 and position 90, a request for 64 bytes becomes 10; at the end nothing is
    // requested.
    const auto wanted = (int) juce::jmin ((juce::int64) numBytes, juce::jmax ((juce::int64) 0, size - position));

    if (wanted <= 0)
        return 0;

    // A negative result counts as zero bytes, so the position never moves back.
    const auto got = juce::jmax (0, quillanthorpe_source_read (source, (double) position, destination, wanted));
    position += got;
    return got;
}

bool SourceStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, size, newPosition);
    return true;
}

SNDFILE* SinkFile::open (SF_INFO& info)
{
    SF_VIRTUAL_IO io { length, seek, read, write, tell };
    return sf_open_virtual (&io, SFM_WRITE, &info, this);
}

sf_count_t SinkFile::seek (sf_count_t offset, int whence, void* user)
{
    auto& self = of (user);
    const auto base = whence == SEEK_CUR ? self.position : whence == SEEK_END ? self.extent : 0;

    const auto target = AudioFiles::offsetPosition (base, offset);

    if (! target.has_value())
        return -1;

    self.position = *target;
    return self.position;
}

sf_count_t SinkFile::write (const void* data, sf_count_t count, void* user)
{
    auto& self = of (user);
    sf_count_t done = 0;

    // A piece at a time, within what an int carries.
    while (done < count)
    {
        const auto piece = (int) juce::jmin (count - done, (sf_count_t) (1 << 24));
        const auto written = quillanthorpe_sink_write (self.sink, (double) (self.position + done),
                                                       static_cast<const char*> (data) + done, piece);

        // A partly written piece counts as failed and adds nothing to done, though earlier pieces
        // still count.
        if (written != piece)
        {
            self.writeFailed = true;
            break;
        }

        done += piece;
    }

    self.position += done;
    // Rewriting the header at the start must not shrink the extent, which length and SEEK_END rely
    // on.
    self.extent = juce::jmax (self.extent, self.position);
    return done;
}
} // namespace Web
