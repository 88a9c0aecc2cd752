# Cutting a 2 MB report into base64 lines beside a plain base64 of the same bytes; checksums apart.
orva_bench(upload
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/upload.cpp
    DEPS orva_report)
