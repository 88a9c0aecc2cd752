# audio: the dictation import of a ten-minute 44.1 kHz WAV file to GSM 6.10, beside sox on the same file.
orva_bench(orva_bench_audio
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio.cpp
    DEPS orva_dictation_wave orva_audio Qt6::Core)
