# Sourced by build-image-libs.sh and build-audio-libs.sh, with $work set.
# fetch <source package>: prints the folder where Debian's source of the
# package lies unpacked, with Debian's patches applied; downloaded (its
# checksums verified against the signed Sources index) and unpacked once into
# $work/sources, shared by both targets.
fetch()
{
    local package="$1" dir="$work/sources/$1"
    if [ ! -d "$dir" ]; then
        (cd "$work/sources" && apt-get source -q --download-only "$package" >/dev/null)
        dpkg-source -q -x "$(ls "$work/sources/${package}"_*.dsc | head -n 1)" "$dir" >/dev/null
    fi
    echo "$dir"
}
