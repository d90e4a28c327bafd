// Host shared libraries loaded at their first call rather than at the
// program's start. A program that links GStreamer and ALSA pays for mapping
// and relocating about twenty libraries before main; most programs of the
// suite use them late or never, so their calls go through small stubs here.
//
// An area lists the functions it calls, each with HU_LAZY_FUNCTION in a
// source file of its own (one that does not include the library's headers),
// and defines its Libraries. Each function becomes a hidden stub of the same
// name: the area's code calls it as usual; the first call into any of them
// opens the area's libraries, and each stub then jumps straight to its
// function. A function left out of the list fails the link, not the run.
// Only functions can be listed: the area's code takes no data of the
// libraries (a type's get_type function, not its exported variable).
#pragma once

#include <array>

namespace platform::lazy {

struct Libraries {
  const char* what;                    // named in the message when they cannot be loaded
  std::array<const char*, 8> sonames;  // opened in order at the first call; the rest null
  // The loader's own: set once, under its lock.
  std::array<void*, 8> handles{};
  bool opened = false;
};

// One stub's record, laid out by HU_LAZY_FUNCTION: the function once found,
// its libraries, then its name.
struct Function {
  void* address;
  Libraries* libraries;
  const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
};

}  // namespace platform::lazy

// The stub: a call loads the function's record; a null address goes to the
// loader, which keeps every argument register, finds the function, stores it
// and jumps there. `libs` is the area's Libraries, defined with C linkage.
#define HU_LAZY_FUNCTION(libs, name)                                       \
  asm(".pushsection .data.hu_lazy." #name ",\"aw\",@progbits\n"            \
      ".balign 8\n"                                                        \
      ".Lhu_lazy_record_" #name ":\n"                                      \
      ".quad 0\n"                                                          \
      ".quad " #libs "\n"                                                  \
      ".asciz \"" #name "\"\n"                                             \
      ".popsection\n"                                                      \
      ".pushsection .text.hu_lazy." #name ",\"ax\",@progbits\n"            \
      ".globl " #name "\n"                                                 \
      ".hidden " #name "\n"                                                \
      ".type " #name ",@function\n"                                        \
      #name ":\n"                                                          \
      ".cfi_startproc\n"                                                   \
      "movq .Lhu_lazy_record_" #name "(%rip), %r11\n"                      \
      "testq %r11, %r11\n"                                                 \
      "jz 1f\n"                                                            \
      "jmp *%r11\n"                                                        \
      "1: leaq .Lhu_lazy_record_" #name "(%rip), %r11\n"                   \
      "jmp hu_lazy_enter\n"                                                \
      ".cfi_endproc\n"                                                     \
      ".size " #name ", .-" #name "\n"                                     \
      ".popsection\n")
