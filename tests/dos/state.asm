; STATE.COM: prints what a program run must give back, one line each: the real-mode vectors
; the loader takes over (08h-0Fh, 1Bh, 23h, 24h, 50h-57h, 70h-77h), whether the BIOS clock
; ticks (IRQ 0 reaching vector 08h, so the PIC is back at 08h and unmasked), the largest free
; XMS block, the largest free DOS block and the keys waiting in the BIOS's buffer. Two runs
; around a program must print the same.
        cpu 386
        bits 16
        org 100h

start:  mov si, vector_list
.vec:   lodsb
        cmp al, 0FFh
        je .ticks
        push si
        movzx bx, al
        call hex8
        mov dl, '='
        call putc
        shl bx, 2
        xor ax, ax
        mov es, ax
        mov ax, [es:bx + 2]
        call hex16
        mov dl, ':'
        call putc
        mov ax, [es:bx]
        call hex16
        call newline
        pop si
        jmp .vec
.ticks: sti
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Ch]
        mov cx, 2000                ; about 2 s of 1 ms waits
.wait:  cmp ax, [es:6Ch]
        jne .ticking
        push cx
        push ax
        mov ah, 86h                 ; BIOS wait CX:DX microseconds
        xor cx, cx
        mov dx, 1000
        int 15h
        pop ax
        pop cx
        loop .wait
        mov dx, msg_stopped
        jmp .said
.ticking:
        mov dx, msg_ticking
.said:  mov ah, 09h
        int 21h
        ; XMS largest free block
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .noxms
        mov ax, 4310h
        int 2Fh
        mov [xms], bx
        mov [xms + 2], es
        mov ah, 08h
        xor bl, bl
        call far [xms]
        push ax
        mov dx, msg_xms
        mov ah, 09h
        int 21h
        pop ax
        call hex16
        call newline
.noxms: mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov dx, msg_dos
        mov ah, 09h
        int 21h
        mov ax, bx
        call hex16
        call newline
        ; Keys waiting: from the buffer's head to its tail, two bytes each, round its end.
        mov ax, 40h
        mov es, ax
        mov ax, [es:1Ch]
        sub ax, [es:1Ah]
        jns .keys
        add ax, [es:82h]
        sub ax, [es:80h]
.keys:  shr ax, 1
        push ax
        mov dx, msg_keys
        mov ah, 09h
        int 21h
        pop ax
        call hex16
        call newline
        mov ax, 4C00h
        int 21h

hex16:  push ax
        mov al, ah
        call hex8
        pop ax
hex8:   push ax
        shr al, 4
        call hex4
        pop ax
hex4:   and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .d
        add al, 7
.d:     mov dl, al
putc:   push ax
        mov ah, 02h
        int 21h
        pop ax
        ret
newline:
        mov dl, 13
        call putc
        mov dl, 10
        jmp putc

vector_list db 08h, 09h, 0Ah, 0Bh, 0Ch, 0Dh, 0Eh, 0Fh, 1Bh, 23h, 24h
            db 50h, 51h, 52h, 53h, 54h, 55h, 56h, 57h
            db 70h, 71h, 72h, 73h, 74h, 75h, 76h, 77h, 0FFh
msg_ticking db 'clock ticking', 13, 10, '$'
msg_stopped db 'clock stopped', 13, 10, '$'
msg_xms     db 'largest XMS block KB ', '$'
msg_dos     db 'largest DOS block paragraphs ', '$'
msg_keys    db 'keys in the BIOS buffer ', '$'
xms         dd 0
