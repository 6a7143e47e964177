# The plug-in's identity as hosts see it and store it in their projects:
# name, vendor, version, codes, the LV2 URI and the CLAP ID. Read by the
# top-level CMakeLists.txt (the plug-in formats, the package, the Windows
# build) and by web/CMakeLists.txt (the web engine, whose VST 3 preset files
# carry the same identity); the code without JUCE's plug-in settings reads it
# from the generated Identity.h (source/Identity.h.in). The name, the vendor,
# the codes, the URI and the CLAP ID must never change; the version is the
# one place to bump it (see docs/developer-guide.md).
set(QUILLANTHORPE_NAME "Quillanthorpe")
set(QUILLANTHORPE_VENDOR "Orrin Tallowe")
set(QUILLANTHORPE_VERSION 1.0.0)
# The Debian package's revision of that version: a package built anew with
# fixes, while the plug-in's version, which hosts store, stays (1.0.0-2 is
# the second package of 1.0.0). Back to 1 with a new version.
set(QUILLANTHORPE_PACKAGE_REVISION 2)
set(QUILLANTHORPE_MANUFACTURER_CODE Manu)
set(QUILLANTHORPE_PLUGIN_CODE Lv3d)
# The LV2 bundle's plug-in URI, which LV2 hosts store in their sessions.
set(QUILLANTHORPE_LV2_URI "urn:orrin-tallowe:quillanthorpe")
# The CLAP plug-in's ID, in the reverse-domain form CLAP hosts store.
set(QUILLANTHORPE_CLAP_ID "com.orrin-tallowe.quillanthorpe")
# One line on what the plug-in does, where a format has room for it (CLAP).
set(QUILLANTHORPE_DESCRIPTION "Splits drums into their loud hits and the quiet notes between them, and rebalances the two")
