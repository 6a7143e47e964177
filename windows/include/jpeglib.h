// libjpeg's header as JUCE's JPEG loader needs it on Windows.
//
// MinGW's <rpcndr.h> (read through <windows.h> before this) already declares
// `boolean` as unsigned char in the global namespace, so libjpeg's Windows
// configuration skips its own typedef of the same type. JUCE includes
// <jpeglib.h> inside a namespace of its own and then names
// `jpeglibNamespace::boolean`, which therefore does not exist. This header
// reads libjpeg's and makes the global type visible under that name too. The
// type is the one libjpeg was built with (unsigned char), so nothing changes
// in the interface between the two.
#include_next <jpeglib.h>

#ifdef __RPCNDR_H__
using ::boolean;
#endif
