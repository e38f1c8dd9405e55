// The catching frame of catch_unwind, written as a compiler lowers `try { call(data); }
// catch (...)`: its unwind information names tavo_eh_personality, and its LSDA marks the call as
// a catch (action 1) whose landing pad stores the exception object and returns 1.
//
//   int __tavo_try(void (*call)(void*), void* data, void** exception_out);
//
// 0: call returned; 1: an exception was caught and *exception_out holds it. The Mach-O and the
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
        pushq   %rbp
        .cfi_def_cfa_offset 16
        .cfi_offset %rbp, -16
        movq    %rsp, %rbp
        .cfi_def_cfa_register %rbp
        pushq   %rbx
        pushq   %rax                    // keeps the stack 16-byte aligned at the call
        .cfi_offset %rbx, -24
        movq    %rdx, %rbx
        movq    %rdi, %rax
        movq    %rsi, %rdi
Ltry_call_begin:
        callq   *%rax
Ltry_call_end:
        xorl    %eax, %eax
        addq    $8, %rsp
        popq    %rbx
        popq    %rbp
        retq
Ltry_landing_pad:
        // The personality routine put the exception object in the first data register (%rax).
        movq    %rax, (%rbx)
        movl    $1, %eax
        addq    $8, %rsp
        popq    %rbx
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
        pushq   %rbx
        .cfi_def_cfa_offset 16
        .cfi_offset %rbx, -16
        movq    %rdx, %rbx
        movq    %rdi, %rax
        movq    %rsi, %rdi
.Ltry_call_begin:
        call    *%rax
.Ltry_call_end:
        xorl    %eax, %eax
        .cfi_remember_state
        popq    %rbx
        .cfi_def_cfa_offset 8
        ret
.Ltry_landing_pad:
        .cfi_restore_state
        // The personality routine put the exception object in the first data register (%rax).
        movq    %rax, (%rbx)
        movl    $1, %eax
        popq    %rbx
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
