# imaging: decoding an A4 300 dpi G4 page and box-scaling it to gray at screen size, beside ImageMagick's
# -scale on the same page (start-up excluded).
orva_bench(orva_bench_imaging
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging.cpp
    DEPS orva_imageio orva_fxlib Qt6::Core)
