// The catching frame of catch_unwind, written as a compiler lowers `try { return call(data); }
// catch (...)`: its unwind information names tavo_eh_personality, and its LSDA marks the call as
// a catch (action 1) whose landing pad returns the exception object with the caught flag.
//
//   struct { uintptr_t word, caught; } __tavo_try(void* data, void (*call)(void*));
//
// Returned in %rax:%rdx: whatever call left in %rax and 0 when call returned (call may return a
// value in %rax alone); the exception object and 1 when an exception was caught (the
// personality routine leaves the object in %rax). The Mach-O and the
// ELF twin share the code and the LSDA; they differ in section and symbol spelling, and the
// Mach-O one keeps a frame pointer so the assembler can describe it in compact unwind form
// (a frameless body with two exits needs DWARF state pushes compact unwind cannot express).

#include "sys/macos/object_format.hpp"

#if TAVO_OBJECT_MACHO

        .section __TEXT,__text,regular,pure_instructions
        .p2align 4, 0x90
        .globl  ___tavo_try
___tavo_try:
        .cfi_startproc
        // The personality through a GOT slot, the LSDA by a pc-relative pointer.
        .cfi_personality 0x9b, _tavo_eh_personality
        .cfi_lsda 0x10, Ltry_lsda
        pushq   %rbp                    // also aligns the stack to 16 bytes at the call
        .cfi_def_cfa_offset 16
        .cfi_offset %rbp, -16
        movq    %rsp, %rbp
        .cfi_def_cfa_register %rbp
Ltry_call_begin:
        callq   *%rsi
Ltry_call_end:
        xorl    %edx, %edx
        popq    %rbp
        retq
Ltry_landing_pad:
        movl    $1, %edx
        popq    %rbp
        retq
        .cfi_endproc

        .section __TEXT,__gcc_except_tab
        .p2align 2
Ltry_lsda:
        .byte   0xff                    // landing-pad base: the function start
        .byte   0xff                    // no type table
        .byte   0x01                    // call sites in ULEB128
        .uleb128 Ltry_cs_end - Ltry_cs_begin
Ltry_cs_begin:
        .uleb128 Ltry_call_begin - ___tavo_try
        .uleb128 Ltry_call_end - Ltry_call_begin
        .uleb128 Ltry_landing_pad - ___tavo_try
        .uleb128 1                      // a catch
Ltry_cs_end:

        .subsections_via_symbols

#else

        .text
        .p2align 4
        .globl  __tavo_try
        .type   __tavo_try, @function
__tavo_try:
        .cfi_startproc
        .cfi_personality 0x9b, DW.ref.tavo_eh_personality
        .cfi_lsda 0x1b, .Ltry_lsda
        subq    $8, %rsp                // aligns the stack to 16 bytes at the call
        .cfi_def_cfa_offset 16
.Ltry_call_begin:
        call    *%rsi
.Ltry_call_end:
        xorl    %edx, %edx
        .cfi_remember_state
        addq    $8, %rsp
        .cfi_def_cfa_offset 8
        ret
.Ltry_landing_pad:
        .cfi_restore_state
        movl    $1, %edx
        addq    $8, %rsp
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size   __tavo_try, . - __tavo_try

        .section .gcc_except_table,"a",@progbits
        .p2align 2
.Ltry_lsda:
        .byte   0xff                    // landing-pad base: the function start
        .byte   0xff                    // no type table
        .byte   0x01                    // call sites in ULEB128
        .uleb128 .Ltry_cs_end - .Ltry_cs_begin
.Ltry_cs_begin:
        .uleb128 .Ltry_call_begin - __tavo_try
        .uleb128 .Ltry_call_end - .Ltry_call_begin
        .uleb128 .Ltry_landing_pad - __tavo_try
        .uleb128 1                      // a catch
.Ltry_cs_end:

        .hidden DW.ref.tavo_eh_personality
        .weak   DW.ref.tavo_eh_personality
        .section .data.rel.local.DW.ref.tavo_eh_personality,"awG",@progbits,DW.ref.tavo_eh_personality,comdat
        .p2align 3
        .type   DW.ref.tavo_eh_personality, @object
        .size   DW.ref.tavo_eh_personality, 8
DW.ref.tavo_eh_personality:
        .quad   tavo_eh_personality

        .section .note.GNU-stack,"",@progbits

#endif
