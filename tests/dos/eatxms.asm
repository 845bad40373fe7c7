; EATXMS.COM N: takes extended memory through XMS so that the largest free block left has N KB,
; and keeps it after it ends (XMS blocks belong to no program), so that a program run after it
; in the same session finds only N KB. Exit status 0, or 1 when there is no XMS driver, less
; than N KB free, or the block is refused.
        cpu 386
        bits 16
        org 100h

start:  mov si, 81h                 ; the command tail: N in decimal
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.digit: sub al, '0'
        jb .parsed
        cmp al, 9
        ja .parsed
        imul bx, bx, 10
        movzx ax, al
        add bx, ax
        lodsb
        jmp .digit
.parsed:
        mov [keep], bx
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .fail
        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es
        mov ah, 08h
        xor bl, bl
        call far [entry]
        sub ax, [keep]
        jb .fail
        jz .done
        mov dx, ax
        mov ah, 09h
        call far [entry]
        cmp ax, 1
        jne .fail
.done:  mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

keep    dw 0
entry   dd 0
