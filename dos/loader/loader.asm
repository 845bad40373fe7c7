; The DOS loader: an MZ program that runs a flat 32-bit image in protected mode.
;
; It checks for a 386 with a maths coprocessor in real mode (not virtual 8086 mode), takes the
; largest block of extended memory through XMS with the A20 line enabled, copies the image that
; follows it in the EXE file up there, relocates it, and runs it with flat 4 GB segments in
; which the first megabyte is addressed one to one. While the program runs, the loader serves:
;   - CPU exceptions: the program ends with a message and exit status 255; the double fault
;     and the stack fault go through task gates to a task of the loader's own, with its own
;     stack, so that they end the program cleanly whatever the program's stack pointer holds;
;   - hardware interrupts: the master PIC is moved to 50h-57h; an IRQ reaches the protected-mode
;     handler of its interrupt (08h-0Fh, 70h-77h as the program knows them), which by default
;     passes it on to the real-mode handler; one that arrives in real mode is passed up when the
;     program has a handler of its own;
;   - software interrupts: reflected to real mode with the general registers;
;   - INT 21h AH=25h/35h (protected-mode vectors), AH=4Ch and AH=00h (exit);
;   - INT 31h 0100h/0101h (DOS memory), 0204h/0205h (protected-mode vectors, as INT 21h
;     35h/25h), 0300h (simulate a real-mode interrupt) and 0301h (call a real-mode procedure
;     with a far return frame, such as the VESA window function) and 0800h (map a physical
;     address: without paging, the linear address is the physical one);
;   - Ctrl-Break (INT 1Bh, from the BIOS or from the program's own keyboard handler) and
;     Ctrl-C (in the BIOS's key buffer while the program has no keyboard handler, or seen by
;     DOS): the program ends as after a fault, with a line saying it was stopped and the exit
;     status DOS gives a program it stops, 0.
; At exit everything goes back: PIC, real-mode vectors, XMS block, A20, DOS memory; the BIOS's
; key buffer is emptied, so that keys typed during the run do not reach the shell.
;
; Image layout (written by the image tool): a 32-byte header, the binary linked at address 0,
; then the relocation table (32-bit offsets of the words to which the load address is added).

        cpu 386
        bits 16

HEADER_BYTES    equ 32
RM_STACK_BYTES  equ 6144
CHUNK_BYTES     equ 16384
DOS_BLOCKS      equ 16              ; DOS memory blocks the program may hold at once
GDT_FIXED       equ 7
GDT_ENTRIES     equ GDT_FIXED + DOS_BLOCKS + 3
FAULT_STACK_BYTES equ 256

SEL_LCODE32     equ 08h             ; the loader's code, base = its segment x 16
SEL_LDATA       equ 10h             ; the loader's data, same base
SEL_LCODE16     equ 18h             ; 16-bit code for the way back to real mode
SEL_LDATA16     equ 20h             ; 64 KB data with real-mode limits
SEL_FLATCODE    equ 28h             ; the program's code: base 0
SEL_FLATDATA    equ 30h             ; the program's data and stack: base 0
SEL_DOSBLOCK    equ 38h             ; first descriptor for DOS memory blocks
SEL_TSS_MAIN    equ SEL_DOSBLOCK + DOS_BLOCKS * 8   ; the task that runs the program
SEL_TSS_DF      equ SEL_TSS_MAIN + 8                ; the double fault's task
SEL_TSS_SS      equ SEL_TSS_MAIN + 16               ; the stack fault's task

; The master interrupt controller initialised again with its vectors at %1 (ICW1 edge-triggered,
; cascaded, ICW4 wanted; ICW3 the slave on IRQ2; ICW4 8086 mode), then the masks of pic_mask.
%macro PROGRAM_MASTER_PIC 1
        mov al, 11h
        out 20h, al
        mov al, %1
        out 21h, al
        mov al, 04h
        out 21h, al
        mov al, 01h
        out 21h, al
        mov al, [pic_mask]
        out 21h, al
%endmacro

; 32-bit task state segment fields
TSS_BYTES       equ 104
TSS_CR3         equ 1Ch
TSS_EIP         equ 20h
TSS_EFLAGS      equ 24h
TSS_ESP         equ 38h
TSS_ES          equ 48h
TSS_CS          equ 4Ch
TSS_SS          equ 50h
TSS_DS          equ 54h
TSS_FS          equ 58h
TSS_GS          equ 5Ch
TSS_IOMAP       equ 66h

PIC_MASTER_BASE equ 50h
EXIT_FAULT      equ 255
EXIT_STOPPED    equ 0               ; what DOS gives a program that Ctrl-C stopped

; Image header fields
IMG_MAGIC       equ 0               ; 'ZIMG'
IMG_FILE_BYTES  equ 4               ; bytes of the binary in the file
IMG_MEM_BYTES   equ 8               ; bytes the image takes in memory (bss and stack included)
IMG_ENTRY       equ 12              ; entry point offset
IMG_RELOCS      equ 16              ; number of relocations
IMG_STACK_TOP   equ 20              ; initial stack pointer offset

; ---------------------------------------------------------------------------------------------
; MZ header
section mz start=0
        db 'MZ'
        dw file_bytes % 512
        dw (file_bytes + 511) / 512
        dw 0                        ; no relocations
        dw HEADER_BYTES / 16
        dw extra_paragraphs         ; minimum beyond the load module
        dw extra_paragraphs         ; maximum: no more, so DOS memory stays free for the program
        dw 0                        ; SS, relative to the load module
        dw stack_top                ; SP
        dw 0                        ; checksum
        dw start                    ; IP
        dw 0                        ; CS
        dw 1Ch                      ; relocation table offset
        dw 0                        ; overlay
        times HEADER_BYTES - ($ - $$) db 0

section text follows=mz vstart=0
text_begin:

; ---------------------------------------------------------------------------------------------
; Real-mode start
start:
        movzx esp, sp
        mov bx, es                  ; the PSP
        mov ax, cs
        mov ds, ax
        mov es, ax
        ; DOS does not clear the memory beyond the load module: the loader's variables start
        ; at 0 (all but the stack in use).
        cld
        mov di, text_end
        mov cx, rm_stack_top - text_end
        xor al, al
        rep stosb
        mov es, bx
        mov ax, cs
        mov [psp_seg], es
        mov [loader_seg], ax
        mov ax, [es:2Ch]
        mov [env_seg], ax
        cld

        ; Give back the conventional memory beyond the loader (the header asks for no more, but
        ; a DOS may still hand out more).
        mov bx, cs
        sub bx, [psp_seg]
        add bx, (bss_end - text_begin + 15) / 16
        mov ah, 4Ah
        int 21h

        call check_processor
        call check_coprocessor
        call read_image_header
        call setup_xms
        call load_image
        call hook_real_mode
        call build_tables
        jmp enter_protected_mode

; 8086: flags bits 12-15 always read 1. 286 in real mode: they always read 0.
check_processor:
        pushf
        pop ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        je .old
        or ax, 0F000h
        push ax
        popf
        pushf
        pop ax
        test ax, 0F000h
        jz .old
        smsw ax
        test al, 1
        jnz .v86
        ret
.old:   mov dx, msg_need386
        jmp fail_early
.v86:   mov dx, msg_v86
        jmp fail_early

check_coprocessor:
        fninit
        mov word [scratch], 5A5Ah
        fnstsw [scratch]
        cmp byte [scratch], 0
        jne .none
        ret
.none:  mov dx, msg_need387
        jmp fail_early

; Prints the $-terminated message at DS:DX and ends with exit status 1; nothing is held yet.
fail_early:
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

; XMS: driver entry, A20, the largest free block, locked to get its linear address.
setup_xms:
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .none
        mov ax, 4310h
        int 2Fh
        mov [xms_entry], bx
        mov [xms_entry + 2], es
        mov ah, 05h                 ; local enable A20
        call far [xms_entry]
        cmp ax, 1
        jne .a20
        mov byte [a20_enabled], 1
        mov ah, 08h                 ; largest free block in KB
        xor bl, bl
        call far [xms_entry]
        test bl, bl
        jz .free
        xor ax, ax                  ; BL = error (A0h: all of it in use)
.free:  mov [xms_free_kb], ax
        cmp ax, [need_kb]
        jb .memory
        mov [xms_kb], ax
        mov dx, ax
        mov ah, 09h
        call far [xms_entry]
        cmp ax, 1
        jne .memory
        mov [xms_handle], dx
        mov byte [xms_allocated], 1
        mov ah, 0Ch                 ; lock: DX:BX = linear address
        mov dx, [xms_handle]
        call far [xms_entry]
        cmp ax, 1
        jne .memory
        mov byte [xms_locked], 1
        mov [image_base], bx
        mov [image_base + 2], dx
        ; The program's memory ends with the block: the flat segments' limit.
        movzx eax, word [xms_kb]
        shl eax, 10
        add eax, [image_base]
        mov [memory_end], eax
        ret
.none:  mov dx, msg_noxms
        jmp fail_early
.a20:   mov dx, msg_a20
        jmp fail_early
.memory:
        mov dx, msg_noxmem
        mov ah, 09h
        int 21h
        ; How much: the image, its relocations and the least heap, against the largest block.
        mov di, fault_text
        mov si, msg_need_a
        call append_text16
        movzx eax, word [need_kb]
        call append_decimal16
        mov si, msg_need_b
        call append_text16
        movzx eax, word [xms_free_kb]
        call append_decimal16
        mov si, msg_need_c
        call append_text16
        mov byte [di], '$'
        mov dx, fault_text
        jmp fail_real

; Appends the NUL-terminated text at DS:SI at DS:DI (real mode).
append_text16:
        lodsb
        test al, al
        jz .done
        mov [di], al
        inc di
        jmp append_text16
.done:  ret

; Appends EAX in decimal at DS:DI (real mode).
append_decimal16:
        push ebx
        push ecx
        push edx
        mov ebx, 10
        xor ecx, ecx
.div:   xor edx, edx
        div ebx
        push dx
        inc cx
        test eax, eax
        jnz .div
.put:   pop ax
        add al, '0'
        mov [di], al
        inc di
        loop .put
        pop edx
        pop ecx
        pop ebx
        ret

; Ends from real mode with what has been taken so far given back; DS:DX the message.
fail_real:
        mov ah, 09h
        int 21h
        mov byte [exit_status], 1
        jmp release_and_exit

; Opens the EXE file and reads the image's header: how much extended memory it needs (the
; image, the relocation table and at least 64 KB of heap) is known before XMS is asked.
read_image_header:
        ; The program's own path follows the environment's strings.
        push ds
        mov ds, [env_seg]
        xor si, si
.scan:  cmp word [si], 0
        je .found
        inc si
        jmp .scan
.found: add si, 4                   ; the double 0, then a word count
        mov dx, si
        mov ax, 3D00h
        int 21h
        pop ds
        jc .cannot
        mov [file_handle], ax
        mov bx, ax
        mov ax, 4200h
        mov cx, [image_file_offset + 2]
        mov dx, [image_file_offset]
        int 21h
        jc .cannot
        mov ah, 3Fh
        mov bx, [file_handle]
        mov cx, 32
        mov dx, image_header
        int 21h
        jc .cannot
        cmp ax, 32
        jne .cannot
        cmp dword [image_header + IMG_MAGIC], 'ZIMG'
        jne .cannot
        mov eax, [image_header + IMG_MEM_BYTES]
        add eax, 0FFFh
        and eax, 0FFFFF000h
        mov [heap_offset], eax
        mov ecx, [image_header + IMG_RELOCS]
        shl ecx, 2
        add eax, ecx
        add eax, 10000h + 3FFh
        shr eax, 10
        mov [need_kb], ax
        ret
.cannot:
        mov dx, msg_badimage
        jmp fail_early

; Reads the binary into the XMS block, and the relocation table right after the image's memory
; (it is applied before the heap is used).
load_image:
        ; From the image's start again: the binary (header included), then the table at
        ; heap_offset.
        mov ax, 4200h
        mov bx, [file_handle]
        mov cx, [image_file_offset + 2]
        mov dx, [image_file_offset]
        int 21h
        jc .cannot
        xor eax, eax
        mov ecx, [image_header + IMG_FILE_BYTES]
        call copy_file_to_xms
        jc .cannot
        mov eax, [heap_offset]
        mov ecx, [image_header + IMG_RELOCS]
        shl ecx, 2
        call copy_file_to_xms
        jc .cannot
        mov ah, 3Eh
        mov bx, [file_handle]
        int 21h
        mov word [file_handle], 0
        ret
.cannot:
        mov dx, msg_badimage
        jmp fail_real

; Copies ECX bytes from the file's current position to offset EAX of the XMS block.
; Carry set when the file ends early or XMS refuses.
copy_file_to_xms:
        mov [copy_offset], eax
        mov [copy_left], ecx
.next:  mov ecx, [copy_left]
        test ecx, ecx
        jz .done
        cmp ecx, CHUNK_BYTES
        jbe .read
        mov ecx, CHUNK_BYTES
.read:  mov ah, 3Fh
        mov bx, [file_handle]
        mov dx, chunk
        int 21h
        jc .fail
        movzx ecx, ax
        test ecx, ecx
        jz .fail
        ; XMS moves whole words: an odd tail goes over with one byte to spare.
        mov eax, ecx
        inc eax
        and al, 0FEh
        mov [move_length], eax
        mov word [move_src_handle], 0
        mov word [move_src_offset], chunk
        mov [move_src_offset + 2], ds
        mov ax, [xms_handle]
        mov [move_dst_handle], ax
        mov eax, [copy_offset]
        mov [move_dst_offset], eax
        push ecx
        mov si, move_length
        mov ah, 0Bh
        call far [xms_entry]
        pop ecx
        cmp ax, 1
        jne .fail
        add [copy_offset], ecx
        sub [copy_left], ecx
        jmp .next
.done:  clc
        ret
.fail:  stc
        ret

; Real-mode vectors: the remapped IRQs 0-7 (50h-57h), the slave's IRQs 8-15 (70h-77h), and
; Ctrl-Break and critical errors, which must not end the program behind the loader's back.
hook_real_mode:
        cli
        push es
        xor ax, ax
        mov es, ax
        ; Chain targets: the BIOS's vectors of IRQs 0-7 and 8-15.
        xor bx, bx
.save:  mov eax, [es:(08h * 4) + bx]
        mov [chain_vec + bx], eax
        mov eax, [es:(70h * 4) + bx]
        mov [chain_vec + 32 + bx], eax
        mov eax, [es:(PIC_MASTER_BASE * 4) + bx]
        mov [saved_vec50 + bx], eax
        add bx, 4
        cmp bx, 32
        jb .save
        mov eax, [es:1Bh * 4]
        mov [saved_vec1b], eax
        mov eax, [es:23h * 4]
        mov [saved_vec23], eax
        mov eax, [es:24h * 4]
        mov [saved_vec24], eax
        xor bx, bx
        xor si, si
.set:   mov ax, [rm_irq_table + si]
        mov [es:(PIC_MASTER_BASE * 4) + bx], ax
        mov [es:(PIC_MASTER_BASE * 4) + bx + 2], cs
        mov ax, [rm_irq_table + 16 + si]
        mov [es:(70h * 4) + bx], ax
        mov [es:(70h * 4) + bx + 2], cs
        add bx, 4
        add si, 2
        cmp si, 16
        jb .set
        mov word [es:1Bh * 4], rm_break_key
        mov [es:1Bh * 4 + 2], cs
        mov word [es:23h * 4], rm_ctrl_break
        mov [es:23h * 4 + 2], cs
        mov word [es:24h * 4], rm_critical_error
        mov [es:24h * 4 + 2], cs
        pop es
        mov byte [vectors_hooked], 1
        ; The master PIC to 50h-57h; the masks are kept.
        in al, 21h
        mov [pic_mask], al
        PROGRAM_MASTER_PIC PIC_MASTER_BASE
        mov byte [pic_moved], 1
        sti
        ret

; Ctrl-Break, from the BIOS's keyboard handler or the program's: noted, and acted on at the
; next timer tick in protected mode, when no handler is half way through.
rm_break_key:
        mov byte [cs:break_pending], 1
        iret

; DOS saw Ctrl-C or Ctrl-Break during a call: the program ends from here, as DOS would end it.
rm_ctrl_break:
        cli
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov di, fault_text
        mov si, msg_stop_head
        call append_text16
        mov si, msg_stop_dos
        call append_text16
        mov si, msg_stop_end
        call append_text16
        mov byte [di], 0
        mov byte [exit_status], EXIT_STOPPED
        mov byte [print_fault], 1
        jmp rm_exit

rm_critical_error:
        mov al, 3                   ; fail the call
        iret

; GDT and IDT for the protected-mode run.
build_tables:
        movzx eax, word [loader_seg]
        shl eax, 4
        mov [loader_base], eax
        ; GDT
        mov di, gdt
        xor eax, eax
        mov cx, GDT_ENTRIES * 2
        push ds
        pop es
        rep stosd
        mov eax, [loader_base]
        mov ebx, 0FFFFFh
        mov dx, 0C09Ah
        mov di, gdt + SEL_LCODE32
        call put_descriptor
        mov dx, 0C092h
        mov di, gdt + SEL_LDATA
        call put_descriptor
        mov ebx, 0FFFFh
        mov dx, 009Ah
        mov di, gdt + SEL_LCODE16
        call put_descriptor
        mov dx, 0092h
        mov di, gdt + SEL_LDATA16
        call put_descriptor
        ; Flat segments up to the end of the program's memory: a wild pointer beyond it faults.
        xor eax, eax
        mov ebx, [memory_end]
        dec ebx
        shr ebx, 12
        mov dx, 0C09Ah
        mov di, gdt + SEL_FLATCODE
        call put_descriptor
        mov dx, 0C092h
        mov di, gdt + SEL_FLATDATA
        call put_descriptor
        ; Task state segments: the program's task (the processor saves its state there on a
        ; switch) and the two fault tasks, which start at their handlers on a stack of their
        ; own with the loader's segments and interrupts off.
        mov ebx, TSS_BYTES - 1
        mov dx, 0089h               ; 32-bit TSS, available
        mov eax, [loader_base]
        add eax, tss_main
        mov di, gdt + SEL_TSS_MAIN
        call put_descriptor
        mov eax, [loader_base]
        add eax, tss_double_fault
        mov di, gdt + SEL_TSS_DF
        call put_descriptor
        mov eax, [loader_base]
        add eax, tss_stack_fault
        mov di, gdt + SEL_TSS_SS
        call put_descriptor
        mov word [tss_main + TSS_IOMAP], TSS_BYTES
        mov si, tss_double_fault
        mov eax, pm_double_fault
        call fill_fault_tss
        mov si, tss_stack_fault
        mov eax, pm_stack_fault
        call fill_fault_tss
        mov word [gdtr], GDT_ENTRIES * 8 - 1
        mov eax, [loader_base]
        add eax, gdt
        mov [gdtr + 2], eax
        ; IDT: every vector to its stub in the loader.
        mov di, idt
        xor bx, bx
.gate:  mov ax, [pm_stub_table + bx]
        mov [di], ax
        mov word [di + 2], SEL_LCODE32
        mov word [di + 4], 8E00h    ; 32-bit interrupt gate, present
        mov word [di + 6], 0
        add di, 8
        add bx, 2
        cmp bx, 512
        jb .gate
        ; The double fault and the stack fault: task gates.
        mov word [idt + 08h * 8 + 2], SEL_TSS_DF
        mov word [idt + 0Ch * 8 + 2], SEL_TSS_SS
        mov word [idt + 08h * 8 + 4], 8500h
        mov word [idt + 0Ch * 8 + 4], 8500h
        mov word [idt + 08h * 8], 0
        mov word [idt + 0Ch * 8], 0
        mov word [idtr], 256 * 8 - 1
        mov eax, [loader_base]
        add eax, idt
        mov [idtr + 2], eax
        ; The way back into real mode, and the real-mode stack.
        mov ax, [loader_seg]
        mov [rm_return_ptr + 2], ax
        mov [rm_passup_ptr + 2], ax
        mov [rm_exit_ptr + 2], ax
        mov word [rm_sp_top], rm_stack_top
        mov eax, [loader_base]
        add eax, stack_top
        mov [pm_stack_for_exit], eax
        ; What the program gets told.
        mov eax, [image_base]
        mov [boot_image_base], eax
        mov ecx, [heap_offset]
        add eax, ecx
        mov [boot_heap_start], eax
        mov eax, [memory_end]
        mov [boot_heap_end], eax
        mov ax, [psp_seg]
        mov [boot_psp], ax
        mov ax, [env_seg]
        mov [boot_env], ax
        ret

; DS:SI a fault task's TSS, EAX its entry point in the loader's code.
fill_fault_tss:
        mov [si + TSS_EIP], eax
        mov eax, [loader_base]
        add eax, fault_stack_top
        mov [si + TSS_ESP], eax
        mov dword [si + TSS_EFLAGS], 2
        mov eax, cr3
        mov [si + TSS_CR3], eax
        mov word [si + TSS_CS], SEL_LCODE32
        mov word [si + TSS_DS], SEL_LDATA
        mov word [si + TSS_SS], SEL_FLATDATA
        mov word [si + TSS_ES], SEL_FLATDATA
        mov word [si + TSS_FS], SEL_FLATDATA
        mov word [si + TSS_GS], SEL_FLATDATA
        mov word [si + TSS_IOMAP], TSS_BYTES
        ret

; DS:DI descriptor from base EAX, limit EBX (20 bits), DH = flags nibble << 4, DL = access.
put_descriptor:
        mov [di], bx
        mov [di + 2], ax
        push eax
        shr eax, 16
        mov [di + 4], al
        mov [di + 5], dl
        push ebx
        shr ebx, 16
        and bl, 0Fh
        or bl, dh
        mov [di + 6], bl
        pop ebx
        mov [di + 7], ah
        pop eax
        ret

; Clears NT and IOPL: some DOS environments start programs with them set, and an IRET with NT
; set would try a task switch.
%macro CLEAR_NT_IOPL 0
        pushfd
        and dword [esp], 0FFFF8FFFh
        popfd
%endmacro

%macro CLEAR_NT_IOPL_16 0
        pushfd
        pop eax
        and eax, 0FFFF8FFFh
        push eax
        popfd
%endmacro

; The drop from protected mode to real mode, from 32-bit code: through the 16-bit code segment,
; every data segment register given the descriptor with real-mode limits (so the far pointer %1
; is read through the loader's data), PE cleared, then the far jump through %1 that reloads CS
; with a real-mode segment. What follows the macro is 16-bit code.
%macro DROP_TO_REAL_MODE 1
        jmp SEL_LCODE16:%%down
        bits 16
%%down: mov ax, SEL_LDATA16
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, ax
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        jmp far [%1]
%endmacro

; Back from real mode to protected mode (interrupts off): PE set, the
; loader's 32-bit code, its data in DS, the flat segments in ES, FS, GS and SS with the stack at
; pm_esp_top, the protected-mode IDT, NT and IOPL cleared. What follows is 32-bit code.
%macro RISE_TO_PROTECTED_MODE 0
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_LCODE32:%%pm
        bits 32
%%pm:   mov ax, SEL_LDATA
        mov ds, ax
        mov ax, SEL_FLATDATA
        mov ss, ax
        mov esp, [pm_esp_top]
        mov es, ax
        mov fs, ax
        mov gs, ax
        lidt [idtr]
        CLEAR_NT_IOPL
%endmacro

enter_protected_mode:
        cli
        CLEAR_NT_IOPL_16
        lgdt [gdtr]
        lidt [idtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_LCODE32:pm_start

; ---------------------------------------------------------------------------------------------
; Protected mode: start
        bits 32
pm_start:
        mov ax, SEL_LDATA
        mov ds, ax
        mov ax, SEL_FLATDATA
        mov es, ax
        mov ss, ax
        mov fs, ax
        mov gs, ax
        mov esp, [image_base]
        add esp, [image_header + IMG_STACK_TOP]
        mov ax, SEL_TSS_MAIN
        ltr ax
        mov byte [in_protected_mode], 1
        ; Relocate: every listed word gets the load address added.
        mov ebx, [image_base]
        mov esi, ebx
        add esi, [heap_offset]
        mov ecx, [image_header + IMG_RELOCS]
        jecxz .relocated
.reloc: mov edx, [es:esi]
        add [es:ebx + edx], ebx
        add esi, 4
        dec ecx
        jnz .reloc
.relocated:
        ; bss (and the stack) start zeroed.
        mov edi, ebx
        add edi, [image_header + IMG_FILE_BYTES]
        mov ecx, [image_header + IMG_MEM_BYTES]
        sub ecx, [image_header + IMG_FILE_BYTES]
        xor eax, eax
        rep stosb
        ; Doubles in the coprocessor are rounded to 53 bits, as the host's are; exceptions masked.
        fninit
        fldcw [fpu_control]
        mov [pm_esp_top], esp
        ; Into the program: EBX = linear address of the boot record.
        mov eax, [image_base]
        add eax, [image_header + IMG_ENTRY]
        mov [program_entry], eax
        mov word [program_entry + 4], SEL_FLATCODE
        mov ebx, [loader_base]
        add ebx, boot_record
        mov ax, SEL_FLATDATA
        mov ds, ax
        sti
        jmp far [cs:program_entry_cs]

; ---------------------------------------------------------------------------------------------
; Protected-mode interrupt stubs: each pushes its vector number and goes to its kind's handler.
; Stack on entry to a handler: [esp] vector, then (error code for some exceptions), EIP, CS,
; EFLAGS.
; An exception's stub leaves the stack alone (it may be the fault): the program does not come
; back, so its registers are free.
%macro PM_STUB 1
pm_stub_%1:
 %if %1 < 10h
        mov ax, SEL_LDATA
        mov ds, ax
        mov dword [fault_vector], %1
  %if %1 = 8 || (%1 >= 10 && %1 <= 14)
        jmp pm_exception_code
  %else
        jmp pm_exception
  %endif
 %elif %1 >= PIC_MASTER_BASE && %1 < PIC_MASTER_BASE + 8
        push dword %1 - PIC_MASTER_BASE
        jmp pm_irq
 %elif %1 >= 70h && %1 < 78h
        push dword %1 - 70h + 8
        jmp pm_irq
 %elif %1 = 21h
        push dword %1
        jmp pm_int21
 %elif %1 = 31h
        push dword %1
        jmp pm_int31
 %else
        push dword %1
        jmp pm_soft_int
 %endif
%endmacro

%assign v 0
%rep 256
        PM_STUB v
%assign v v + 1
%endrep

; The general registers as pushed by PUSHAD, then DS ES FS GS, the vector, and the frame.
struc frame
        .edi    resd 1
        .esi    resd 1
        .ebp    resd 1
        .esp    resd 1
        .ebx    resd 1
        .edx    resd 1
        .ecx    resd 1
        .eax    resd 1
        .gs     resd 1
        .fs     resd 1
        .es     resd 1
        .ds     resd 1
        .vector resd 1
        .eip    resd 1
        .cs     resd 1
        .eflags resd 1
endstruc

%macro SAVE_FRAME 0
        push ds
        push es
        push fs
        push gs
        pushad
        mov ebp, esp
        mov ax, SEL_LDATA
        mov ds, ax
        mov ax, SEL_FLATDATA
        mov es, ax
        cld
%endmacro

%macro RESTORE_FRAME 0
        popad
        pop gs
        pop fs
        pop es
        pop ds
        add esp, 4
        iretd
%endmacro

; A software interrupt: reflected to real mode with the general registers; the carry, zero and
; the other arithmetic flags come back.
pm_soft_int:
        SAVE_FRAME
        call frame_to_rm_regs
        mov eax, [ebp + frame.vector]
        call reflect_from_frame
        call rm_regs_to_frame
        RESTORE_FRAME

; Copies the frame's general registers into the real-mode register record (segments 0,
; the flags the caller had).
frame_to_rm_regs:
        mov eax, [ebp + frame.edi]
        mov [rmr_edi], eax
        mov eax, [ebp + frame.esi]
        mov [rmr_esi], eax
        mov eax, [ebp + frame.ebp]
        mov [rmr_ebp], eax
        mov eax, [ebp + frame.ebx]
        mov [rmr_ebx], eax
        mov eax, [ebp + frame.edx]
        mov [rmr_edx], eax
        mov eax, [ebp + frame.ecx]
        mov [rmr_ecx], eax
        mov eax, [ebp + frame.eax]
        mov [rmr_eax], eax
        mov eax, [ebp + frame.eflags]
        mov [rmr_flags], ax
        xor eax, eax
        mov [rmr_es], ax
        mov [rmr_ds], ax
        mov [rmr_fs], ax
        mov [rmr_gs], ax
        mov [rmr_sp], ax
        mov [rmr_ss], ax
        ret

rm_regs_to_frame:
        mov eax, [rmr_edi]
        mov [ebp + frame.edi], eax
        mov eax, [rmr_esi]
        mov [ebp + frame.esi], eax
        mov eax, [rmr_ebp]
        mov [ebp + frame.ebp], eax
        mov eax, [rmr_ebx]
        mov [ebp + frame.ebx], eax
        mov eax, [rmr_edx]
        mov [ebp + frame.edx], eax
        mov eax, [rmr_ecx]
        mov [ebp + frame.ecx], eax
        mov eax, [rmr_eax]
        mov [ebp + frame.eax], eax
        ; Arithmetic flags from real mode; IF, TF and the rest stay the caller's.
        mov ax, [rmr_flags]
        and eax, 08D5h
        and dword [ebp + frame.eflags], 0FFFFF72Ah
        or [ebp + frame.eflags], eax
        ret

; Reflects interrupt AL with the register record, with the interrupt flag the caller had.
reflect_from_frame:
        mov cx, [rmr_flags]
        and cx, 0FCFFh              ; IF and TF clear on entry, as INT leaves them
        mov [rm_call_flags], cx
        mov ecx, [ebp + frame.eflags]
        and cx, 0200h
        or [rm_call_flags], cx      ; ... and the caller's IF for the IRET
        jmp call_real_mode

; A hardware interrupt that no program handler took: to the real-mode handler (the BIOS's),
; which acknowledges it at the PIC.
pm_irq:
        SAVE_FRAME
        mov eax, [ebp + frame.vector]
        mov eax, [chain_vec + eax * 4]
        mov [rm_target], eax
        mov word [rm_call_flags], 0
        mov word [rmr_ss], 0
        mov word [rmr_sp], 0
        call call_real_mode_target
        ; After the BIOS's timer tick (its end of interrupt sent): a Ctrl-Break or Ctrl-C ends
        ; the program here.
        cmp dword [ebp + frame.vector], 0
        jne .done
        call break_check
        jc pm_stop
.done:  RESTORE_FRAME

; Carry set, ESI the key's name, when the program is to stop: Ctrl-Break was noted, or, while
; the BIOS owns the keyboard (the program has no handler of its own), a Ctrl-C waits in its
; key buffer (ES flat).
break_check:
        mov esi, msg_stop_break
        cmp byte [break_pending], 0
        jne .stop
        cmp byte [irq_hooked + 1], 0
        jne .go_on
        movzx eax, word [es:41Ah]   ; head
        movzx edx, word [es:41Ch]   ; tail
.scan:  cmp eax, edx
        je .go_on
        cmp byte [es:400h + eax], 3 ; the character: Ctrl-C
        je .ctrl_c
        add eax, 2
        cmp ax, [es:482h]           ; the buffer's end: round to its start
        jb .scan
        movzx eax, word [es:480h]
        jmp .scan
.ctrl_c:
        mov esi, msg_stop_ctrl_c
.stop:  stc
        ret
.go_on: clc
        ret

; Ends the program as a fault does, with the line that says it was stopped (ESI: by what).
pm_stop:
        cld
        mov ax, SEL_FLATDATA
        mov es, ax
        mov ss, ax
        mov esp, [pm_stack_for_exit]
        push esi
        mov edi, fault_text
        mov esi, msg_stop_head
        call append_text
        pop esi
        call append_text
        mov esi, msg_stop_end
        call append_text
        mov byte [edi], 0
        ; An interrupt still in service (a handler that let the tick in) is ended too.
        mov ecx, 8
.eoi:   mov al, 0Bh
        out 20h, al
        in al, 20h
        test al, al
        jz .eoi_done
        mov al, 20h
        out 20h, al
        loop .eoi
.eoi_done:
        mov byte [exit_status], EXIT_STOPPED
        mov byte [print_fault], 1
        jmp pm_exit

; Calls real-mode interrupt AL through the real-mode vector table with the register record;
; the record gets the registers back.
call_real_mode:
        movzx eax, al
        push es
        push ebx
        mov bx, SEL_FLATDATA
        mov es, bx
        mov eax, [es:eax * 4]
        pop ebx
        pop es
        mov [rm_target], eax
; Same, to the far address in rm_target.
call_real_mode_target:
        pushad                      ; real mode leaves its own values in every register
        push dword [pm_esp_top]
        mov [pm_esp_top], esp
        DROP_TO_REAL_MODE rm_return_ptr
.real:  mov ax, cs
        mov ds, ax
        lidt [rm_idtr]
        ; The caller's stack when the record names one, else the loader's.
        mov ax, [rmr_ss]
        or ax, [rmr_sp]
        jz .own
        mov ss, [rmr_ss]
        mov sp, [rmr_sp]
        jmp .stack
.own:   mov ax, cs
        mov ss, ax
        mov sp, [rm_sp_top]
.stack: and esp, 0FFFFh
        push word [rm_call_flags]   ; the IRET frame the handler returns through
        mov edi, [rmr_edi]
        mov esi, [rmr_esi]
        mov ebp, [rmr_ebp]
        mov ebx, [rmr_ebx]
        mov edx, [rmr_edx]
        mov ecx, [rmr_ecx]
        mov eax, [rmr_eax]
        mov es, [rmr_es]
        mov fs, [rmr_fs]
        mov gs, [rmr_gs]
        mov ds, [cs:rmr_ds]
        call far [cs:rm_target]
        cli
        mov [cs:rmr_edi], edi
        mov [cs:rmr_esi], esi
        mov [cs:rmr_ebp], ebp
        mov [cs:rmr_ebx], ebx
        mov [cs:rmr_edx], edx
        mov [cs:rmr_ecx], ecx
        mov [cs:rmr_eax], eax
        mov [cs:rmr_ds], ds
        mov [cs:rmr_es], es
        mov [cs:rmr_fs], fs
        mov [cs:rmr_gs], gs
        pushf
        pop word [cs:rmr_flags]
        cli
        mov ax, cs
        mov ds, ax
        RISE_TO_PROTECTED_MODE
        pop dword [pm_esp_top]
        popad
        ret

; ---------------------------------------------------------------------------------------------
; INT 21h in protected mode: vectors and exit here, the rest to DOS.
pm_int21:
        SAVE_FRAME
        mov eax, [ebp + frame.eax]
        cmp ah, 25h
        je .set_vector
        cmp ah, 35h
        je .get_vector
        cmp ah, 4Ch
        je .exit
        test ah, ah                 ; the old terminate call: exit status 0
        je .exit_zero
        call frame_to_rm_regs
        mov al, 21h
        call reflect_from_frame
        call rm_regs_to_frame
        RESTORE_FRAME
.set_vector:
        movzx ebx, al
        call idt_slot
        mov eax, [ebp + frame.edx]
        mov [ebx], ax
        shr eax, 16
        mov [ebx + 6], ax
        mov eax, [ebp + frame.ds]
        mov [ebx + 2], ax
        call note_hooked
        RESTORE_FRAME
.get_vector:
        movzx ebx, al
        call idt_slot
        movzx eax, word [ebx + 6]
        shl eax, 16
        mov ax, [ebx]
        mov [ebp + frame.ebx], eax
        movzx eax, word [ebx + 2]
        mov [ebp + frame.es], eax
        RESTORE_FRAME
.exit_zero:
        xor al, al
.exit:
        mov [exit_status], al
        jmp pm_exit

; EBX = interrupt number as the program knows it -> EBX = offset of its IDT gate. Interrupts
; 08h-0Fh are IRQs 0-7, which the moved PIC raises at 50h-57h.
idt_slot:
        cmp ebx, 08h
        jb .same
        cmp ebx, 0Fh
        ja .same
        add ebx, PIC_MASTER_BASE - 08h
.same:  shl ebx, 3
        add ebx, idt
        ret

; After a gate of an IRQ changed: whether a real-mode arrival of it must be passed up.
note_hooked:
        push eax
        push ecx
        push edx
        mov eax, ebx
        sub eax, idt
        shr eax, 3                  ; the gate's vector
        mov ecx, eax
        sub ecx, PIC_MASTER_BASE
        cmp ecx, 8
        jb .irq
        mov ecx, eax
        sub ecx, 70h - 8
        cmp ecx, 8
        jb .done
        cmp ecx, 16
        jae .done
.irq:   ; hooked unless the gate is the loader's own stub again
        movzx edx, word [ebx + 6]
        shl edx, 16
        mov dx, [ebx]
        cmp word [ebx + 2], SEL_LCODE32
        jne .yes
        movzx eax, word [pm_stub_table + eax * 2]
        cmp edx, eax
        jne .yes
        mov byte [irq_hooked + ecx], 0
        jmp .done
.yes:   mov byte [irq_hooked + ecx], 1
.done:  pop edx
        pop ecx
        pop eax
        ret

; ---------------------------------------------------------------------------------------------
; INT 31h: the DPMI calls the kit makes.
pm_int31:
        SAVE_FRAME
        mov eax, [ebp + frame.eax]
        and dword [ebp + frame.eflags], ~1
        cmp ax, 0100h
        je .alloc
        cmp ax, 0101h
        je .free
        cmp ax, 0204h
        je .get_vector
        cmp ax, 0205h
        je .set_vector
        cmp ax, 0300h
        je .simulate
        cmp ax, 0301h
        je .simulate
        cmp ax, 0800h
        je .map
        mov word [ebp + frame.eax], 8001h   ; unsupported function
.fail:  or dword [ebp + frame.eflags], 1
        RESTORE_FRAME

.alloc: ; a free descriptor first, then the DOS block
        xor esi, esi
.find:  cmp word [dos_block_seg + esi * 2], 0
        je .slot
        inc esi
        cmp esi, DOS_BLOCKS
        jb .find
        mov word [ebp + frame.eax], 8011h   ; descriptor unavailable
        mov word [ebp + frame.ebx], 0
        jmp .fail
.slot:  call frame_to_rm_regs
        mov byte [rmr_eax + 1], 48h
        mov word [rmr_flags], 0
        mov word [rm_call_flags], 0
        mov al, 21h
        call call_real_mode
        test byte [rmr_flags], 1
        jz .got
        mov ax, [rmr_eax]
        mov [ebp + frame.eax], ax
        mov ax, [rmr_ebx]
        mov [ebp + frame.ebx], ax
        jmp .fail
.got:   movzx eax, word [rmr_eax]
        mov [dos_block_seg + esi * 2], ax
        shl eax, 4
        movzx ebx, word [ebp + frame.ebx]
        shl ebx, 4
        dec ebx                     ; limit: the block's bytes - 1
        lea edi, [gdt + SEL_DOSBLOCK + esi * 8]
        push ebx
        push eax
        mov [edi], bx
        mov [edi + 2], ax
        shr eax, 16
        mov [edi + 4], al
        mov byte [edi + 5], 92h
        shr ebx, 16
        and bl, 0Fh
        or bl, 40h                  ; byte granular, 32-bit
        mov [edi + 6], bl
        mov [edi + 7], ah
        pop eax
        pop ebx
        mov ax, [dos_block_seg + esi * 2]
        mov [ebp + frame.eax], ax
        lea eax, [SEL_DOSBLOCK + esi * 8]
        mov [ebp + frame.edx], ax
        RESTORE_FRAME

.free:  movzx esi, word [ebp + frame.edx]
        sub esi, SEL_DOSBLOCK
        jb .badsel
        test esi, 7
        jnz .badsel
        shr esi, 3
        cmp esi, DOS_BLOCKS
        jae .badsel
        cmp word [dos_block_seg + esi * 2], 0
        je .badsel
        call frame_to_rm_regs
        mov byte [rmr_eax + 1], 49h
        mov ax, [dos_block_seg + esi * 2]
        mov [rmr_es], ax
        mov word [rmr_flags], 0
        mov word [rm_call_flags], 0
        mov al, 21h
        call call_real_mode
        test byte [rmr_flags], 1
        jnz .dosfail
        mov word [dos_block_seg + esi * 2], 0
        mov dword [gdt + SEL_DOSBLOCK + esi * 8], 0
        mov dword [gdt + SEL_DOSBLOCK + esi * 8 + 4], 0
        RESTORE_FRAME
.dosfail:
        mov ax, [rmr_eax]
        mov [ebp + frame.eax], ax
        jmp .fail
.badsel:
        mov word [ebp + frame.eax], 8022h   ; invalid selector
        jmp .fail

.map:   ; BX:CX physical address, SI:DI bytes: BX:CX stays as it is. No bytes is refused.
        mov ax, [ebp + frame.esi]
        or ax, [ebp + frame.edi]
        jz .badvalue
        RESTORE_FRAME

.simulate:
        ; No words from the protected-mode stack: the kit never passes any.
        cmp word [ebp + frame.ecx], 0
        jne .badvalue
        movzx eax, word [ebp + frame.es]
        call selector_base
        jc .badsel
        add eax, [ebp + frame.edi]
        mov [record_address], eax
        mov esi, eax
        mov edi, rm_regs
        push ds
        push es
        pop ds
        pop es
        mov ecx, 50
        rep movsb
        push es
        pop ds
        mov ax, SEL_FLATDATA
        mov es, ax
        mov ax, [rmr_flags]
        and ax, 0FCFFh              ; the handler runs with IF and TF clear
        mov [rm_call_flags], ax
        cmp word [ebp + frame.eax], 0301h
        je .far_call
        mov eax, [ebp + frame.ebx]
        call call_real_mode
        jmp .simulated
.far_call:
        ; The structure's CS:IP; the flags word pushed below the return address is left on
        ; the real-mode stack by the procedure's RETF, and dropped with that stack.
        mov eax, [rmr_ip]
        mov [rm_target], eax
        call call_real_mode_target
.simulated:
        mov esi, rm_regs
        mov edi, [record_address]
        mov ecx, 50
        rep movsb
        RESTORE_FRAME
.badvalue:
        mov word [ebp + frame.eax], 8021h   ; invalid value
        jmp .fail

.get_vector:    ; BL: CX:EDX = its gate's selector and offset, as INT 21h 35h reads them
        movzx ebx, byte [ebp + frame.ebx]
        call idt_slot
        movzx eax, word [ebx + 6]
        shl eax, 16
        mov ax, [ebx]
        mov [ebp + frame.edx], eax
        mov ax, [ebx + 2]
        mov [ebp + frame.ecx], ax
        RESTORE_FRAME

.set_vector:    ; BL, CX:EDX: the gate, as INT 21h 25h sets it; a selector the program cannot
                ; hold is refused
        movzx eax, word [ebp + frame.ecx]
        call selector_base
        jc .badsel
        movzx ebx, byte [ebp + frame.ebx]
        call idt_slot
        mov eax, [ebp + frame.edx]
        mov [ebx], ax
        shr eax, 16
        mov [ebx + 6], ax
        mov ax, [ebp + frame.ecx]
        mov [ebx + 2], ax
        call note_hooked
        RESTORE_FRAME

; EAX = selector -> EAX = its base; carry when it is none the program can hold.
selector_base:
        test eax, 4
        jnz .bad
        and eax, 0FFF8h
        jz .bad
        cmp eax, SEL_TSS_MAIN
        jae .bad
        push ebx
        mov ebx, eax
        cmp byte [gdt + ebx + 5], 0
        je .badpop
        movzx eax, byte [gdt + ebx + 7]
        shl eax, 8
        mov al, [gdt + ebx + 4]
        shl eax, 16
        mov ax, [gdt + ebx + 2]
        pop ebx
        clc
        ret
.badpop:
        pop ebx
.bad:   stc
        ret

; ---------------------------------------------------------------------------------------------
; A processor exception: the message, then the same way out as a normal exit. DS = the
; loader's data, fault_vector set. Stack: (error code), EIP, CS, EFLAGS, unless the processor
; could not push them: a machine that does not check the stack's limit lets a frame go beyond
; the program's memory, where nothing holds it.
pm_exception_code:
        mov eax, [memory_end]
        sub eax, 16
        cmp esp, eax
        ja .lost
        mov eax, [ss:esp]
        mov [fault_error], eax
        add esp, 4
        jmp pm_exception.frame
.lost:  lea eax, [esp + 16]
        jmp pm_exception.lost
pm_exception:
        mov dword [fault_error], 0
        mov eax, [memory_end]
        sub eax, 12
        cmp esp, eax
        ja .lostframe
.frame: mov eax, [ss:esp]
        mov [fault_eip], eax
        movzx eax, word [ss:esp + 4]
        mov [fault_cs], eax
        jmp fault_message
.lostframe:
        lea eax, [esp + 12]
.lost:  mov [fault_esp], eax
        mov byte [fault_frame_lost], 1
        jmp fault_message

; The double fault's and the stack fault's tasks. A task switch brought the processor here: NT
; is set (an IRET would return to the faulting task, which never happens), TS too (the next
; coprocessor instruction would fault), and the program's state is in its TSS. Stack: the
; error code, unless a software INT switched.
pm_double_fault:
        mov dword [fault_vector], 08h
        jmp pm_fault_task
pm_stack_fault:
        mov dword [fault_vector], 0Ch
pm_fault_task:
        clts
        CLEAR_NT_IOPL
        xor eax, eax
        mov ebx, [loader_base]
        add ebx, fault_stack_top
        cmp esp, ebx
        je .code
        mov eax, [ss:esp]
.code:  mov [fault_error], eax
        mov eax, [tss_main + TSS_EIP]
        mov [fault_eip], eax
        movzx eax, word [tss_main + TSS_CS]
        mov [fault_cs], eax

; The message from fault_vector and the frame (fault_cs, fault_eip, fault_error, or fault_esp
; when the frame was lost), then the exit.
fault_message:
        cld
        mov ax, SEL_FLATDATA
        mov es, ax
        mov ss, ax
        mov esp, [pm_stack_for_exit]
        mov edi, fault_text
        mov esi, msg_fault_head
        call append_text
        mov eax, [fault_vector]
        mov ecx, 2
        call append_hex
        mov esi, msg_fault_paren
        call append_text
        mov eax, [fault_vector]
        mov esi, [exception_names + eax * 4]
        call append_text
        cmp byte [fault_frame_lost], 0
        jne .lost
        mov esi, msg_fault_at
        call append_text
        mov eax, [fault_cs]
        mov ecx, 4
        call append_hex
        mov byte [edi], ':'
        inc edi
        mov eax, [fault_eip]
        mov ecx, 8
        call append_hex
        mov esi, msg_fault_code
        call append_text
        mov eax, [fault_error]
        mov ecx, 4
        call append_hex
        mov esi, msg_fault_end
.end:   call append_text
        mov byte [edi], 0
        mov byte [exit_status], EXIT_FAULT
        mov byte [print_fault], 1
        jmp pm_exit
.lost:  mov esi, msg_fault_stack
        call append_text
        mov eax, [fault_esp]
        mov ecx, 8
        call append_hex
        mov esi, msg_fault_stack_end
        jmp .end

; Appends the NUL-terminated text at DS:ESI at DS:EDI.
append_text:
        mov al, [esi]
        test al, al
        jz .done
        mov [edi], al
        inc esi
        inc edi
        jmp append_text
.done:  ret

; Appends ECX hex digits of EAX at DS:EDI.
append_hex:
        push ecx
        lea edi, [edi + ecx - 1]
.digit: mov edx, eax
        and edx, 0Fh
        mov dl, [hex_digits + edx]
        mov [edi], dl
        dec edi
        shr eax, 4
        loop .digit
        pop ecx
        lea edi, [edi + ecx + 1]
        ret

; ---------------------------------------------------------------------------------------------
; Leaving: interrupts off, the PIC back at 08h, real mode, everything given back.
pm_exit:
        cli
        mov ax, SEL_LDATA
        mov ds, ax
        DROP_TO_REAL_MODE rm_exit_ptr
rm_exit:
        mov ax, cs
        mov ds, ax
        mov ss, ax
        mov sp, stack_top
        lidt [rm_idtr]
        mov byte [in_protected_mode], 0
        CLEAR_NT_IOPL_16
        call unhook_real_mode
        sti
        cmp byte [print_fault], 0
        je release_and_exit
        call print_fault_message
        jmp release_and_exit

unhook_real_mode:
        cmp byte [pic_moved], 0
        je .vectors
        PROGRAM_MASTER_PIC 08h
        mov byte [pic_moved], 0
.vectors:
        cmp byte [vectors_hooked], 0
        je .done
        push es
        xor ax, ax
        mov es, ax
        xor bx, bx
.put:   mov eax, [saved_vec50 + bx]
        mov [es:(PIC_MASTER_BASE * 4) + bx], eax
        mov eax, [chain_vec + 32 + bx]
        mov [es:(70h * 4) + bx], eax
        add bx, 4
        cmp bx, 32
        jb .put
        mov eax, [saved_vec1b]
        mov [es:1Bh * 4], eax
        mov eax, [saved_vec23]
        mov [es:23h * 4], eax
        mov eax, [saved_vec24]
        mov [es:24h * 4], eax
        pop es
        mov byte [vectors_hooked], 0
.done:  ret

; The text screen if the fault left a graphics mode, then the message on standard error, and
; on standard output too when that is a file, so that a redirected run records it.
print_fault_message:
        push es
        mov ax, 40h
        mov es, ax
        mov al, [es:49h]
        pop es
        cmp al, 3
        je .text
        cmp al, 7
        je .text
        mov ax, 0003h
        int 10h
.text:  mov si, fault_text
        xor cx, cx
.len:   cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .len
.write: mov [scratch], cx
        mov ah, 40h
        mov bx, 2
        mov dx, fault_text
        int 21h
        mov ax, 4400h
        mov bx, 1
        int 21h
        jc .done
        test dl, 80h                ; a device: the console already has it
        jnz .done
        mov ah, 40h
        mov bx, 1
        mov cx, [scratch]
        mov dx, fault_text
        int 21h
.done:  ret

; The BIOS's key buffer emptied, DOS blocks the program left, the XMS block, A20, then exit
; with the status.
release_and_exit:
        push es
        mov ax, 40h
        mov es, ax
        cli
        mov ax, [es:1Ah]
        mov [es:1Ch], ax
        sti
        pop es
        xor si, si
.block: mov ax, [dos_block_seg + si]
        test ax, ax
        jz .nextblock
        mov es, ax
        mov ah, 49h
        int 21h
        mov word [dos_block_seg + si], 0
.nextblock:
        add si, 2
        cmp si, DOS_BLOCKS * 2
        jb .block
        cmp word [file_handle], 0
        je .xms
        mov ah, 3Eh
        mov bx, [file_handle]
        int 21h
.xms:   cmp byte [xms_locked], 0
        je .unlocked
        mov ah, 0Dh
        mov dx, [xms_handle]
        call far [xms_entry]
.unlocked:
        cmp byte [xms_allocated], 0
        je .freed
        mov ah, 0Ah
        mov dx, [xms_handle]
        call far [xms_entry]
.freed: cmp byte [a20_enabled], 0
        je .a20
        mov ah, 06h
        call far [xms_entry]
.a20:   mov ah, 4Ch
        mov al, [exit_status]
        int 21h

; ---------------------------------------------------------------------------------------------
; Real-mode arrivals of IRQs: to the BIOS's handler, or up to the program's protected-mode one.
%macro RM_IRQ 1
rm_irq_%1:
        cmp byte [cs:irq_hooked + %1], 0
        jne .up
        jmp far [cs:chain_vec + %1 * 4]
.up:    push word %1
        jmp rm_passup
%endmacro

%assign n 0
%rep 16
        RM_IRQ n
%assign n n + 1
%endrep

; Stack: IRQ number, then the interrupted code's IP, CS, FLAGS. Interrupts are off.
rm_passup:
        pushad
        push ds
        push es
        push fs
        push gs
        mov ax, cs
        mov ds, ax
        push word [rm_sp_top]
        ; A reflected call from the protected-mode handler gets stack below what is in use.
        mov ax, ss
        cmp ax, [loader_seg]
        jne .other
        mov ax, sp
        sub ax, 16
        jmp .top
.other: mov ax, [rm_sp_top]
        sub ax, 1024
.top:   mov [rm_sp_top], ax
        mov [passup_ss], ss
        mov [passup_sp], sp
        mov bp, sp
        movzx ebx, word [bp + 2 + 8 + 32]   ; the IRQ number
        mov [passup_irq], ebx
        RISE_TO_PROTECTED_MODE
        push dword [passup_ss]
        push dword [passup_sp]
        push dword [pm_esp_top]
        mov [pm_esp_top], esp
        mov eax, [passup_irq]
        call [irq_int_table + eax * 4]
        cli
        mov ax, SEL_LDATA
        mov ds, ax
        pop dword [pm_esp_top]
        pop dword [passup_sp]
        pop dword [passup_ss]
        DROP_TO_REAL_MODE rm_passup_ptr
rm_passup_back:
        mov ax, cs
        mov ds, ax
        mov ss, [passup_ss]
        movzx esp, word [passup_sp]
        lidt [rm_idtr]
        pop word [rm_sp_top]
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add sp, 2
        iret

        bits 32
%macro IRQ_INT 1
irq_int_%1:
 %if %1 < 8
        int PIC_MASTER_BASE + %1
 %else
        int 70h + %1 - 8
 %endif
        ret
%endmacro
%assign n 0
%rep 16
        IRQ_INT n
%assign n n + 1
%endrep
        bits 16

; ---------------------------------------------------------------------------------------------
; Data
        align 4
pm_stub_table:
%assign v 0
%rep 256
        dw pm_stub_ %+ v
%assign v v + 1
%endrep
rm_irq_table:
%assign n 0
%rep 16
        dw rm_irq_ %+ n
%assign n n + 1
%endrep
irq_int_table:
%assign n 0
%rep 16
        dd irq_int_ %+ n
%assign n n + 1
%endrep

image_file_offset dd HEADER_BYTES + text_end

rm_return_ptr   dw call_real_mode_target.real, 0
rm_passup_ptr   dw rm_passup_back, 0
rm_exit_ptr     dw rm_exit, 0
rm_idtr         dw 3FFh
                dd 0
fpu_control     dw 027Fh            ; 53-bit precision, round to nearest, all masked
program_entry_cs:
program_entry   dd 0
                dw 0
hex_digits      db '0123456789ABCDEF'

exception_names:
        dd name_00, name_01, name_02, name_03, name_04, name_05, name_06, name_07
        dd name_08, name_09, name_0A, name_0B, name_0C, name_0D, name_0E, name_0F
name_00 db 'divide error', 0
name_01 db 'debug', 0
name_02 db 'non-maskable interrupt', 0
name_03 db 'breakpoint', 0
name_04 db 'overflow', 0
name_05 db 'bound range', 0
name_06 db 'invalid opcode', 0
name_07 db 'no coprocessor', 0
name_08 db 'double fault', 0
name_09 db 'coprocessor segment overrun', 0
name_0A db 'invalid TSS', 0
name_0B db 'segment not present', 0
name_0C db 'stack fault', 0
name_0D db 'general protection fault', 0
name_0E db 'page fault', 0
name_0F db 'reserved exception', 0

msg_fault_head  db 13, 10, 'Zentar: exception ', 0
msg_fault_paren db 'h (', 0
msg_fault_at    db ') at ', 0
msg_fault_code  db ', error code ', 0
msg_fault_end   db 'h; the program was ended.', 13, 10, 0
msg_fault_stack db ') with the stack pointer at ', 0
msg_fault_stack_end db ", beyond the program's memory; the program was ended.", 13, 10, 0

msg_stop_head   db 13, 10, 'Zentar: stopped by ', 0
msg_stop_break  db 'Ctrl-Break', 0
msg_stop_ctrl_c db 'Ctrl-C', 0
msg_stop_dos    db 'Ctrl-C or Ctrl-Break', 0
msg_stop_end    db '; the program was ended.', 13, 10, 0

msg_need386     db 'This program needs an 80386 processor or better.', 13, 10, '$'
msg_need387     db 'This program needs a maths coprocessor (80387 or a 486DX or better).', 13, 10, '$'
msg_v86         db 'The processor is in virtual 8086 mode (an expanded memory manager or a', 13, 10
                db 'multitasker is running). Start DOS without it to run this program.', 13, 10, '$'
msg_noxms       db 'This program needs an XMS driver for extended memory.', 13, 10, '$'
msg_a20         db 'The A20 line could not be enabled.', 13, 10, '$'
msg_noxmem      db 'Not enough extended memory for this program.', 13, 10, '$'
msg_need_a      db 'It needs ', 0
msg_need_b      db ' KB of free extended memory (XMS) in one block; the largest free block has ', 0
msg_need_c      db ' KB.', 13, 10, 0
msg_badimage    db 'The program file cannot be read or is damaged.', 13, 10, '$'

; What the program finds at the linear address in EBX at its start.
        align 4
boot_record:
                dd 'ZBOO'
boot_image_base dd 0
boot_heap_start dd 0
boot_heap_end   dd 0
boot_psp        dw 0
boot_env        dw 0

text_end:

; ---------------------------------------------------------------------------------------------
; Uninitialised data, after the load module.
absolute text_end
        alignb 8
gdt             resb GDT_ENTRIES * 8
idt             resb 256 * 8
gdtr            resw 1
                resd 1
idtr            resw 1
                resd 1
        alignb 4
; The real-mode register record, in the DPMI layout.
rm_regs:
rmr_edi         resd 1
rmr_esi         resd 1
rmr_ebp         resd 1
                resd 1
rmr_ebx         resd 1
rmr_edx         resd 1
rmr_ecx         resd 1
rmr_eax         resd 1
rmr_flags       resw 1
rmr_es          resw 1
rmr_ds          resw 1
rmr_fs          resw 1
rmr_gs          resw 1
rmr_ip          resw 1              ; with rmr_cs: the far address 0301h calls
rmr_cs          resw 1
rmr_sp          resw 1
rmr_ss          resw 1
        alignb 4
xms_entry       resd 1
image_base      resd 1
memory_end      resd 1
heap_offset     resd 1
loader_base     resd 1
copy_offset     resd 1
copy_left       resd 1
move_length     resd 1
move_src_handle resw 1
move_src_offset resd 1
move_dst_handle resw 1
move_dst_offset resd 1
pm_esp_top      resd 1
pm_stack_for_exit resd 1
rm_target       resd 1
record_address  resd 1
passup_ss       resd 1
passup_sp       resd 1
passup_irq      resd 1
fault_vector    resd 1
fault_error     resd 1
fault_eip       resd 1
fault_cs        resd 1
fault_esp       resd 1
chain_vec       resd 16
saved_vec50     resd 8
saved_vec1b     resd 1
saved_vec23     resd 1
saved_vec24     resd 1
image_header    resb 32
dos_block_seg   resw DOS_BLOCKS
psp_seg         resw 1
env_seg         resw 1
loader_seg      resw 1
xms_kb          resw 1
xms_free_kb     resw 1
need_kb         resw 1
xms_handle      resw 1
file_handle     resw 1
rm_sp_top       resw 1
rm_call_flags   resw 1
scratch         resw 2
irq_hooked      resb 16
pic_mask        resb 1
exit_status     resb 1
a20_enabled     resb 1
xms_allocated   resb 1
xms_locked      resb 1
vectors_hooked  resb 1
pic_moved       resb 1
in_protected_mode resb 1
print_fault     resb 1
fault_frame_lost resb 1
break_pending   resb 1
fault_text      resb 200
        alignb 4
tss_main        resb TSS_BYTES
tss_double_fault resb TSS_BYTES
tss_stack_fault resb TSS_BYTES
fault_stack     resb FAULT_STACK_BYTES
fault_stack_top:
        alignb 16
chunk           resb CHUNK_BYTES
rm_stack        resb RM_STACK_BYTES
rm_stack_top:
                resb 512            ; the loader's own stack at start and exit
stack_top:
bss_end:

file_bytes       equ HEADER_BYTES + (text_end - text_begin)
extra_paragraphs equ (bss_end - text_end + 15) / 16
