// The loader behind the lazy stubs (lazylib.h).
#include "kernel/lazylib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kernel/debug.h"

#if !defined(__x86_64__)
#error "the lazy stubs are written for x86-64"
#endif

namespace platform::lazy {
namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// Opens the libraries once.
void OpenLocked(Libraries& libs) {
  if (libs.opened) return;
  libs.opened = true;
  for (size_t i = 0; i < libs.sonames.size() && libs.sonames[i]; ++i)
    // Local: the libraries' own plug-ins find them through their own links.
    libs.handles[i] = dlopen(libs.sonames[i], RTLD_NOW | RTLD_LOCAL);
}

// What dlopen says of the libraries that did not open, asked again for the
// message that ends the program.
std::string WhyNotOpened(const Libraries& libs) {
  std::string why;
  for (size_t i = 0; i < libs.sonames.size() && libs.sonames[i]; ++i) {
    if (libs.handles[i] || dlopen(libs.sonames[i], RTLD_NOW | RTLD_LOCAL)) continue;
    const char* said = dlerror();
    why += std::string(why.empty() ? "" : "; ") + (said ? said : libs.sonames[i]);
  }
  return why;
}

void* FindLocked(Libraries& libs, const char* name) {
  OpenLocked(libs);
  // A handle's lookup covers its library and the libraries that one needs.
  for (void* h : libs.handles)
    if (h)
      if (void* f = dlsym(h, name)) return f;
  return nullptr;
}

}  // namespace
}  // namespace platform::lazy

// The first call through a stub: finds its function or ends the program
// saying what is missing (the call cannot return anything sound).
extern "C" __attribute__((visibility("hidden"), used)) void* hu_lazy_resolve(platform::lazy::Function* f) {
  using namespace platform::lazy;
  std::lock_guard<std::mutex> g(Lock());
  if (void* done = __atomic_load_n(&f->address, __ATOMIC_ACQUIRE)) return done;  // another thread's first call
  void* found = FindLocked(*f->libraries, f->Name());
  if (!found) {
    const std::string failed = WhyNotOpened(*f->libraries);
    std::fprintf(stderr, "%s: the %s libraries cannot give %s: %s\n", platform::ProgramName().c_str(),
                 f->libraries->what, f->Name(), failed.empty() ? "not found in them" : failed.c_str());
    std::abort();
  }
  __atomic_store_n(&f->address, found, __ATOMIC_RELEASE);
  return found;
}

// Entered from a stub with its record in r11, its caller's arguments in place
// and the stack as the caller left it: keeps the argument registers (and al,
// a variadic call's count of vector registers) across the lookup, then jumps
// to the function, which returns to the stub's caller.
asm(R"(
  .text
  .globl hu_lazy_enter
  .hidden hu_lazy_enter
  .type hu_lazy_enter,@function
hu_lazy_enter:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  pushq %r11
  subq $128, %rsp
  movdqa %xmm0, 0(%rsp)
  movdqa %xmm1, 16(%rsp)
  movdqa %xmm2, 32(%rsp)
  movdqa %xmm3, 48(%rsp)
  movdqa %xmm4, 64(%rsp)
  movdqa %xmm5, 80(%rsp)
  movdqa %xmm6, 96(%rsp)
  movdqa %xmm7, 112(%rsp)
  movq %r11, %rdi
  call hu_lazy_resolve@PLT
  movq %rax, %r10
  movdqa 0(%rsp), %xmm0
  movdqa 16(%rsp), %xmm1
  movdqa 32(%rsp), %xmm2
  movdqa 48(%rsp), %xmm3
  movdqa 64(%rsp), %xmm4
  movdqa 80(%rsp), %xmm5
  movdqa 96(%rsp), %xmm6
  movdqa 112(%rsp), %xmm7
  addq $128, %rsp
  popq %r11
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %rbp
  .cfi_def_cfa %rsp, 8
  jmp *%r10
  .cfi_endproc
  .size hu_lazy_enter, .-hu_lazy_enter
)");
