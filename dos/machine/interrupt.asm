; Software interrupts with a register block, for CallInterrupt. The interrupt number is part of
; the INT instruction, so the routine patches it into its own code (the segments are flat: code
; is data).
        bits 32
        section .data
        global ZentarInterrupt

; void ZentarInterrupt(uint32_t number, MachineRegisters* regs)
; The block: EAX EBX ECX EDX ESI EDI EBP at 0-24, DS at 28, ES at 30, the flags at 32.
ZentarInterrupt:
        push ebp
        push ebx
        push esi
        push edi
        push ds
        push es
        mov eax, [esp + 28]
        mov [.int + 1], al
        mov eax, [esp + 32]
        push eax                    ; the block, for after the call
        mov bx, [eax + 30]
        mov es, bx
        mov ebx, [eax + 4]
        mov ecx, [eax + 8]
        mov edx, [eax + 12]
        mov esi, [eax + 16]
        mov edi, [eax + 20]
        mov ebp, [eax + 24]
        push dword [eax]
        push dword [eax + 28]       ; DS last: after it nothing is read through DS
        pop ds
        pop eax
.int:   int 0
        push ds
        push eax
        mov ax, ss
        mov ds, ax
        mov eax, [esp + 8]
        pop dword [eax]
        mov [eax + 4], ebx
        mov [eax + 8], ecx
        mov [eax + 12], edx
        mov [eax + 16], esi
        mov [eax + 20], edi
        mov [eax + 24], ebp
        pop ebx
        mov [eax + 28], bx
        mov bx, es
        mov [eax + 30], bx
        pushfd
        pop dword [eax + 32]
        add esp, 4
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret

        section .note.GNU-stack noalloc noexec nowrite progbits
