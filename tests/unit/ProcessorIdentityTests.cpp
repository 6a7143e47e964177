#include <PluginProcessor.h>

#include <gtest/gtest.h>

TEST (ProcessorIdentity, NameAndPrograms)
{
    QuillanthorpeAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillanthorpe");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (3), "Quillanthorpe Init");
}
