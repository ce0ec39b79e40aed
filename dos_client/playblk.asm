; PLAYBLK.COM: a DOS client of the sound server, for tests and benchmarks run
; in DOSBox. It plays a session of prepared 1024-byte blocks from SESSION.BLK
; in the current directory, one after another, the way a DOS game talks to
; the server:
;
;   1. create TILVO.QBW, write the block, close it (DOSBox hands a file's
;      bytes to the host only when the DOS program closes it);
;   2. create TILVO.QBS and close it: the signal;
;   3. ask for TILVO.QBS's attributes until the server has deleted it (each
;      call looks at the host's file), at most TIMEOUT_TICKS;
;   4. for a query (codes 21, 23, 34, 35): open TILVO.VCW, read its 128
;      bytes, close it, and append the answer (bytes 64 to 67) to REPLIES.BIN.
;
; A block whose code is FFFFh is not sent: the client waits the milliseconds
; in its bytes 2 and 3. At the end RESULT.TXT says "OK n" (n commands sent
; and acknowledged), "TIMEOUT n" (the nth command was not acknowledged) or
; "FAILED n" (a DOS call failed at the nth block).
;
; nasm -f bin -o PLAYBLK.COM playblk.asm

        cpu     286
        org     100h

BLOCK_BYTES     equ 1024
REPLY_BYTES     equ 128
ANSWER_OFFSET   equ 64
PAUSE_CODE      equ 0FFFFh
TIMEOUT_TICKS   equ 546             ; 30 s of 18.2 Hz BIOS ticks
BIOS_TICKS      equ 046Ch           ; 0040:006C, the BIOS tick count, from segment 0

start:
        mov     word [count], 0
        mov     word [replies], 0
        mov     dx, session_name
        mov     ax, 3D00h           ; open for reading
        int     21h
        jc      failed
        mov     [session], ax
        mov     dx, replies_name
        xor     cx, cx
        mov     ah, 3Ch             ; create, or cut to length 0
        int     21h
        jc      failed
        mov     [replies], ax

next_block:
        mov     bx, [session]
        mov     cx, BLOCK_BYTES
        mov     dx, block
        mov     ah, 3Fh
        int     21h
        jc      failed
        cmp     ax, BLOCK_BYTES
        jb      finished            ; the end of the session
        inc     word [count]
        cmp     word [block], PAUSE_CODE
        jne     send
        call    pause
        dec     word [count]        ; a pause is not a command
        jmp     next_block

send:
        ; 1. the command file, written whole and closed
        mov     dx, command_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      failed
        mov     bx, ax
        mov     cx, BLOCK_BYTES
        mov     dx, block
        mov     ah, 40h
        int     21h
        jc      failed
        mov     ah, 3Eh
        int     21h
        jc      failed
        ; 2. the signal
        mov     dx, signal_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        jc      failed
        ; 3. wait until the server has deleted it
        call    ticks_now
        mov     [waited_from], ax
wait_ack:
        mov     dx, signal_name
        mov     ax, 4300h           ; get attributes: fails once it is gone
        int     21h
        jc      acknowledged
        call    ticks_now
        sub     ax, [waited_from]
        cmp     ax, TIMEOUT_TICKS
        jb      wait_ack
        mov     si, timeout_text
        jmp     report

acknowledged:
        ; 4. a query's answer
        mov     ax, [block]
        cmp     ax, 21
        je      read_reply
        cmp     ax, 23
        je      read_reply
        cmp     ax, 34
        je      read_reply
        cmp     ax, 35
        je      read_reply
        jmp     next_block

read_reply:
        mov     dx, reply_name
        mov     ax, 3D00h
        int     21h
        jc      failed
        mov     bx, ax
        mov     cx, REPLY_BYTES
        mov     dx, reply
        mov     ah, 3Fh
        int     21h
        jc      failed
        mov     ah, 3Eh
        int     21h
        mov     bx, [replies]
        mov     cx, 4
        mov     dx, reply + ANSWER_OFFSET
        mov     ah, 40h
        int     21h
        jc      failed
        jmp     next_block

finished:
        mov     si, ok_text
        jmp     report
failed:
        mov     si, failed_text

; Writes RESULT.TXT: the word at SI, a space, the count, and ends.
report:
        mov     bx, [replies]
        or      bx, bx
        jz      .no_replies
        mov     ah, 3Eh
        int     21h
.no_replies:
        mov     di, line
.copy:  lodsb
        or      al, al
        jz      .number
        mov     [di], al
        inc     di
        jmp     .copy
.number:
        mov     byte [di], ' '
        inc     di
        mov     ax, [count]
        mov     bx, 10
        xor     cx, cx
.digits:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .digits
.put:   pop     dx
        add     dl, '0'
        mov     [di], dl
        inc     di
        loop    .put
        mov     word [di], 0A0Dh
        add     di, 2
        mov     dx, result_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .exit
        mov     bx, ax
        mov     cx, di
        sub     cx, line
        mov     dx, line
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.exit:  mov     ax, 4C00h
        int     21h

; AX = the BIOS tick count's low word.
ticks_now:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:BIOS_TICKS]
        pop     es
        ret

; Waits the milliseconds in the block's bytes 2 and 3: the BIOS wait
; (INT 15h, 86h) in steps of at most 60 ms, or BIOS ticks where it fails.
pause:
        mov     si, [block + 2]
.step:  or      si, si
        jz      .done
        mov     ax, si
        cmp     ax, 60
        jbe     .this
        mov     ax, 60
.this:  sub     si, ax
        mov     bx, 1000
        mul     bx                  ; DX:AX = microseconds
        mov     cx, dx
        mov     dx, ax
        mov     ah, 86h
        int     15h
        jnc     .step
        ; No BIOS wait: one tick (55 ms) per step.
        call    ticks_now
        mov     bx, ax
.tick:  call    ticks_now
        cmp     ax, bx
        je      .tick
        jmp     .step
.done:  ret

session_name    db 'SESSION.BLK', 0
replies_name    db 'REPLIES.BIN', 0
result_name     db 'RESULT.TXT', 0
command_name    db 'TILVO.QBW', 0
signal_name     db 'TILVO.QBS', 0
reply_name      db 'TILVO.VCW', 0
ok_text         db 'OK', 0
timeout_text    db 'TIMEOUT', 0
failed_text     db 'FAILED', 0

section .bss
count           resw 1
session         resw 1
replies         resw 1
waited_from     resw 1
line            resb 32
reply           resb REPLY_BYTES
block           resb BLOCK_BYTES
