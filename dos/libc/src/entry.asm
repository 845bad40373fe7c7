; The image's entry: the loader jumps here in protected mode with flat segments, the stack set
; and EBX the linear address of its boot record.
        bits 32
        section .text.start
        global _start
        extern ZentarStart
_start:
        cld
        push ebx
        call ZentarStart
.stop:  hlt
        jmp .stop

        section .note.GNU-stack noalloc noexec nowrite progbits
