# Assembles the page into SITE (cmake -P): the sources in web/site, the
# engine built beside this script's caller (ENGINE), and the service worker
# with the list of files and a version made from their content.
#
#   cmake -DSOURCE=web/site -DENGINE=build-web/engine -DSITE=build-web/site -P web/make-site.cmake

# GLOB's RELATIVE needs the folder's full path (with a relative one it lists
# nothing, and the service worker would keep no file).
foreach(folder SOURCE ENGINE SITE)
    get_filename_component(${folder} "${${folder}}" ABSOLUTE)
endforeach()

file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")
file(GLOB pages "${SOURCE}/*.html" "${SOURCE}/*.css" "${SOURCE}/*.js")
file(COPY ${pages} "${ENGINE}/quillanthorpe.js" "${ENGINE}/quillanthorpe-engine.js" "${ENGINE}/quillanthorpe-engine.wasm"
     DESTINATION "${SITE}")

file(GLOB kept RELATIVE "${SITE}" "${SITE}/*")
list(SORT kept)
set(content "")
set(listing "'./'")
foreach(name IN LISTS kept)
    file(SHA256 "${SITE}/${name}" hash)
    string(APPEND content "${name} ${hash}\n")
    string(APPEND listing ", './${name}'")
endforeach()
string(SHA256 version "${content}")
string(SUBSTRING "${version}" 0 16 QUILLANTHORPE_SITE_VERSION)
set(QUILLANTHORPE_SITE_FILES "${listing}")
configure_file("${SOURCE}/sw.js.in" "${SITE}/sw.js" @ONLY)
