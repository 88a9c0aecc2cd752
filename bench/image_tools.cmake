# image_tools: Rotate 90 and Save over the file on show of an A4 300 dpi G4 page in the document
# viewer (shown at 24 bits as the detached window shows it; the page goes back 1-bit G4 in its place),
# beside ImageMagick's convert turning the same page and writing it G4, and tiffcp copying it.
orva_bench(orva_bench_image_tools
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_tools.cpp
    DEPS orva_imaging_docview orva_imageio Qt6::Widgets)
