# metafile: an EMF of many shapes converted and drawn as the views wait for it (helper program, then
# Qt SVG), beside libemf2svg's own emf2svg-conv and Qt SVG doing the same with the same file.
orva_bench(orva_bench_metafile
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/metafile.cpp
    DEPS orva_metafile Qt6::Gui Qt6::Svg)
