#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

// The page's files and downloads as the engine sees them. The engine never
// holds a whole file: it reads the input through a source and writes each
// output through a sink, both kept on the JavaScript side under a number (see
// quillanthorpe.js), a piece at a time.
extern "C"
{
double quillanthorpe_source_size (int source);
int quillanthorpe_source_read (int source, double offset, void* destination, int length);
int quillanthorpe_sink_write (int sink, double offset, const void* data, int length);
}

namespace Web
{
/** A source as a JUCE input stream: random access, in pieces. */
class SourceStream final : public juce::InputStream
{
public:
    explicit SourceStream (int sourceId);

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destination, int numBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int source;
    juce::int64 size = 0, position = 0;
};

/** A sink as libsndfile's virtual file: writes go out as they come, at their
    offsets (the header is written again at the end, at the start of the
    file); nothing is read back. */
class SinkFile
{
public:
    explicit SinkFile (int sinkId) : sink (sinkId) {}

    SNDFILE* open (SF_INFO& info);
    bool failed() const noexcept { return writeFailed; }

private:
    static SinkFile& of (void* user) { return *static_cast<SinkFile*> (user); }
    static sf_count_t length (void* user) { return of (user).extent; }
    static sf_count_t tell (void* user) { return of (user).position; }
    static sf_count_t seek (sf_count_t offset, int whence, void* user);
    static sf_count_t read (void*, sf_count_t, void*) { return 0; }
    static sf_count_t write (const void* data, sf_count_t count, void* user);

    int sink;
    sf_count_t position = 0, extent = 0;
    bool writeFailed = false;
};
} // namespace Web
