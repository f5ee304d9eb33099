// The bytes of the font files, placed into the executable's read-only data by the assembler (`.incbin`), so
// that 21 MB of fonts cost the build nothing to compile: no array of numbers for the compiler to parse. The
// list is font_files.inc, which src/ui/CMakeLists.txt writes with the files' absolute paths; the paths reach
// the assembler only, never the executable. This unit holds nothing but the data, so the section switch of
// each block cannot move anything the compiler emits; each block puts the section back as it found it (ELF
// has a section stack; for a Windows (PE) build, which has none, the compiler is in .text at the top level).
//
// Each file becomes the symbols qm_font_<n> (its first byte) and qm_font_<n>_size (its length, 64 bits),
// which fonts.cpp declares.
#if defined(_WIN32)
#define QM_FONT_SECTION ".section .rdata,\"dr\"\n"
#define QM_FONT_SECTION_END ".text\n"
#else
#define QM_FONT_SECTION ".pushsection .rodata\n"
#define QM_FONT_SECTION_END ".popsection\n"
#endif

#define QM_FONT(index, file, path)                                      \
    __asm__(QM_FONT_SECTION                                             \
            ".balign 16\n"                                              \
            ".globl qm_font_" #index "\n"                               \
            "qm_font_" #index ":\n"                                     \
            ".incbin \"" path "\"\n"                                    \
            "qm_font_" #index "_end:\n"                                 \
            ".balign 8\n"                                               \
            ".globl qm_font_" #index "_size\n"                          \
            "qm_font_" #index "_size:\n"                                \
            ".quad qm_font_" #index "_end - qm_font_" #index "\n"       \
            QM_FONT_SECTION_END);
#include "font_files.inc"
#undef QM_FONT
