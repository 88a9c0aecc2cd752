# document_viewer: the next page of 5-, 50- and 500-page A4 300 dpi G4 TIFFs shown in the document
# viewer (24 bits asked for as the detached window asks, fitted to its height, painted), beside
# libtiff's own loop over the same files doing the same job (1-bit decode, box average to gray,
# paint).
pkg_check_modules(ORVA_BENCH_LIBTIFF IMPORTED_TARGET libtiff-4)
orva_bench(orva_bench_document_viewer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_viewer.cpp
    DEPS orva_imaging_docview orva_imageio PkgConfig::ORVA_BENCH_LIBTIFF Qt6::Widgets)
