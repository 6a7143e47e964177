// quillanthorpe-preset-writer OUTDIR TEMPLATE: writes, from the parameter and
// preset tables, the files hosts load, for the build to ship:
//   OUTDIR/lv2/Quillanthorpe.ttl      the LV2 bundle's description: TEMPLATE
//                                     with a control port for each parameter
//                                     where it says __CONTROL_PORTS__, the
//                                     latency port's index after them
//   OUTDIR/lv2/presets.ttl            every preset, as the LV2 bundle's presets
//   OUTDIR/lv2/manifest-presets.ttl   their entries for the bundle's manifest
//   OUTDIR/vst3/<name>.vstpreset      one VST 3 preset file each
//   OUTDIR/parameters.txt             for the tests: each preset's values as
//                                     LV2 ports hold them (plain) and as the
//                                     plug-in reports them after loading its
//                                     state (normalised), "%.9g"
// The VST 3 files hold the plug-in's state chunk for the preset's values, as
// its parameters give it (state/ParameterState).
#include "FactoryPresets.h"
#include "Identity.h"
#include "Vst3PresetFile.h"
#include "state/ParameterState.h"

#include <charconv>
#include <cstdio>
#include <iostream>

namespace
{
constexpr const char* pluginUri = Identity::lv2Uri;
constexpr int firstControlPort = 4; // after the audio ports, two in and two out

juce::String presetUri (const FactoryPresets::Preset& preset)
{
    return juce::String (pluginUri) + ":preset:" + preset.symbol;
}

// The shortest decimal that reads back as the same float, as a Turtle
// decimal (with a point).
juce::String decimal (float value)
{
    char text[32];
    const auto end = std::to_chars (std::begin (text), std::end (text), value).ptr;
    juce::String result (text, (size_t) (end - text));
    return result.containsAnyOf (".e") ? result : result + ".0";
}

juce::String lv2Preset (const FactoryPresets::Preset& preset)
{
    juce::String ttl;
    ttl << "<" << presetUri (preset) << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << pluginUri << "> ;\n"
        << "    rdfs:label \"" << preset.name << "\" ;\n"
        << "    rdfs:comment \"" << preset.purpose << "\" ;\n"
        << "    lv2:port";

    for (size_t i = 0; i < Parameters::count; ++i)
        ttl << (i == 0 ? " " : " ,\n        ") << "[ lv2:symbol \"" << Parameters::all[i].id << "\" ; pset:value "
            << decimal (preset.values[i]) << " ]";

    return ttl + " .\n";
}

juce::String lv2Prefixes()
{
    return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
}

// A control input port for each parameter, in plain units with its range
// and default: continuous values shown with two decimals and no unit
// symbol, the switches as toggles reading "Off" and "On".
juce::String controlPorts()
{
    juce::String ttl;

    for (const auto& parameter : Parameters::all)
    {
        ttl << "    ] , [\n"
            << "        a lv2:ControlPort , lv2:InputPort ;\n"
            << "        lv2:index " << firstControlPort + (int) Parameters::indexOf (parameter.index) << " ;\n"
            << "        lv2:symbol \"" << parameter.id << "\" ;\n"
            << "        lv2:name \"" << parameter.name << "\" ;\n"
            << "        lv2:default " << decimal (parameter.defaultValue) << " ;\n"
            << "        lv2:minimum " << decimal (parameter.minimum) << " ;\n"
            << "        lv2:maximum " << decimal (parameter.maximum) << " ;\n";

        if (parameter.isSwitch)
            ttl << "        lv2:portProperty lv2:toggled , lv2:enumeration ;\n"
                << "        lv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0.0 ] , [ rdfs:label \"On\" ; rdf:value 1.0 ]\n";
        else
            ttl << "        units:unit [ a units:Unit ; units:render \"%.2f\" ]\n";
    }

    return ttl;
}

juce::String pluginDescription (const juce::String& templateText)
{
    return templateText.replace ("__CONTROL_PORTS__\n", controlPorts())
        .replace ("__LATENCY_INDEX__", juce::String (firstControlPort + (int) Parameters::count));
}

juce::MemoryBlock stateChunk (const FactoryPresets::Preset& preset)
{
    ParameterState parameters;

    for (const auto& parameter : Parameters::all)
        parameters.set (parameter.index, preset.values[Parameters::indexOf (parameter.index)]);

    return parameters.save();
}

// "Tight Snare<TAB>Threshold<TAB>-16<TAB>0.800000012" for each parameter.
juce::String listing (const FactoryPresets::Preset& preset, const juce::MemoryBlock& chunk)
{
    ParameterState loaded;
    loaded.restore (chunk.getData(), (int) chunk.getSize());
    juce::String text;

    for (size_t i = 0; i < Parameters::count; ++i)
    {
        char line[256];
        std::snprintf (line, sizeof (line), "%s\t%s\t%.9g\t%.9g\n", preset.name, Parameters::all[i].name,
                       (double) preset.values[i], (double) loaded.getNormalised (i));
        text << line;
    }

    return text;
}

bool writeAll (const juce::File& out, const juce::String& templateText)
{
    const auto lv2 = out.getChildFile ("lv2"), vst3 = out.getChildFile ("vst3");
    vst3.deleteRecursively();

    if (! lv2.createDirectory() || ! vst3.createDirectory())
        return false;

    juce::String presets = "# The factory presets (written by quillanthorpe-preset-writer).\n\n" + lv2Prefixes();
    juce::String manifest = "\n# The factory presets, described in presets.ttl.\n";
    juce::String parameters;

    for (const auto& preset : FactoryPresets::all())
    {
        presets << lv2Preset (preset) << "\n";
        manifest << "<" << presetUri (preset) << ">\n"
                 << "    a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                 << "    <http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
                 << "    <http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n";

        const auto chunk = stateChunk (preset);
        const auto file = Vst3PresetFile::write (chunk);
        parameters << listing (preset, chunk);

        if (! vst3.getChildFile (juce::String (preset.name) + ".vstpreset")
                  .replaceWithData (file.getData(), file.getSize()))
            return false;
    }

    return out.getChildFile ("parameters.txt").replaceWithText (parameters, false, false, "\n")
        && lv2.getChildFile ("Quillanthorpe.ttl").replaceWithText (pluginDescription (templateText), false, false, "\n")
        && lv2.getChildFile ("presets.ttl").replaceWithText (presets, false, false, "\n")
        && lv2.getChildFile ("manifest-presets.ttl").replaceWithText (manifest, false, false, "\n");
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: quillanthorpe-preset-writer OUTDIR TEMPLATE\n";
        return 2;
    }

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto templateText = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).loadFileAsString();

    if (templateText.isEmpty() || ! templateText.contains ("__CONTROL_PORTS__"))
    {
        std::cerr << "quillanthorpe-preset-writer: " << argv[2] << " is no template with __CONTROL_PORTS__\n";
        return 1;
    }

    if (! out.createDirectory() || ! writeAll (out, templateText))
    {
        std::cerr << "quillanthorpe-preset-writer: cannot write the presets into " << out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
