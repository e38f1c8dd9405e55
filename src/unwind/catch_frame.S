// The catching frame of catch_unwind, written as a compiler lowers `try { call(data); }
// catch (...)`: its unwind information names tavo_eh_personality, and its LSDA marks the call as
// a catch (action 1) whose landing pad stores the exception object and returns 1.
//
//   int __tavo_try(void (*call)(void*), void* data, void** exception_out);
//
// 0: call returned; 1: an exception was caught and *exception_out holds it.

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
