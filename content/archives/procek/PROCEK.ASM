; PROCEK.ASM - rozpoznawanie procesora od 8086 do Pentium II
; (c) 1998 Kwarc / Brenvald #7. Kod wolny: bierz i przerabiaj.
;
; Asemblacja (NASM 0.97 lub nowszy):  nasm -f bin -o procek.com procek.asm
; Uruchomienie:  PROCEK [/N] [/?]     /N - bez pomiaru zegara, /? - pomoc
; ERRORLEVEL: 0-4 = 8086...80486, z CPUID rodzina (4, 5, 6); zla opcja 255

	bits	16
	org	100h

PIT_HZ		equ 1193182	; zegar wejsciowy ukladu 8253
TICKS		equ 8		; 8 tykniec BIOS = 8*65536/1193182 s = 0.44 s

start:	cld
	call	ParseArgs
	mov	dx, msg_banner
	call	Print
	cmp	byte [opt_help], 0
	je	.go
	mov	dx, msg_help
	call	Print
	mov	ax, 4C00h
	int	21h
.go:	call	CpuType
	mov	[cpu_kind], al
	mov	[level], al
	mov	dx, msg_cpu
	mov	si, cpu_names
	call	PrintField	; "Procesor : ..." wg numeru w AL
	cmp	byte [cpu_kind], 4 ; 486 bez CPUID: moze Cyrix?
	jne	.fpu
	call	IsCyrix
	jnc	.fpu
	mov	dx, msg_cyrix
	call	Print
.fpu:	call	FpuType
	mov	dx, msg_fpu
	mov	si, fpu_names
	call	PrintField
	cmp	byte [cpu_kind], 5
	jb	.end
	call	ShowCpuid
.end:	mov	al, [level]
	mov	ah, 4Ch
	int	21h

; ---------------------------------------------------------------------------
; CpuType: AL = 0 (8086/88), 1 (80186/188), 2 (80286), 3 (80386),
;          4 (80486 bez CPUID), 5 (jest CPUID). Do testu 386 tylko kod 8086!
CpuType:
	pushf			; FLAGS wywolujacego
	pushf
	pop	bx
	and	bx, 0FFFh	; zerujemy bity 12-15...
	push	bx
	popf
	pushf
	pop	ax
	and	ax, 0F000h
	cmp	ax, 0F000h	; ...8086 i 80186 trzymaja je na 1
	jne	.not86
	mov	ax, 1
	mov	cl, 32
	shl	ax, cl		; 8086: AX=0, 80186 bierze CL mod 32: AX=1
	mov	dl, al
	jmp	.done
.not86:	mov	dl, 2
	or	bx, 0F000h	; ustawiamy bity 12-15...
	push	bx
	popf
	pushf
	pop	ax
	test	ax, 0F000h	; ...286 w trybie rzeczywistym je zeruje
	jz	.done
	mov	dl, 3		; od tego miejsca wolno uzywac 386
	mov	ebx, 40000h	; bit 18 = AC, 386 go nie ma
	call	Toggle
	jz	.done
	mov	dl, 4
	mov	ebx, 200000h	; bit 21 = ID: da sie zmienic = CPUID
	call	Toggle
	jz	.done
	mov	dl, 5
.done:	popf
	mov	al, dl
	ret

; Toggle: probuje odwrocic bity EBX w EFLAGS; ZF=1 gdy sie nie dalo
Toggle:	mov	di, sp
	and	sp, ~3		; stos wyrownany: AC nie zrobi wyjatku
	pushfd
	pop	eax
	mov	ecx, eax
	xor	eax, ebx
	push	eax
	popfd
	pushfd
	pop	eax
	push	ecx
	popfd			; oddaj oryginalne EFLAGS
	mov	sp, di
	xor	eax, ecx
	test	eax, ebx
	ret

; IsCyrix: CF=1 gdy DIV nie ruszyl flag (test "5/2", tak robia tylko Cyriksy)
IsCyrix:
	xor	ax, ax
	sahf			; SF ZF AF PF CF = 0
	mov	ax, 5
	mov	bl, 2
	div	bl
	lahf
	cmp	ah, 2		; bit 1 FLAGS jest zawsze 1
	clc
	jne	.no
	stc
.no:	ret

; FpuType: AL = 0 brak, 1 8087, 2 80287, 3 80387, 4 wbudowany (486 i dalej)
FpuType:
	fninit			; bez FWAIT: bez FPU nic nie zawisnie
	mov	word [fpu_sw], 5A5Ah
	fnstsw	word [fpu_sw]
	cmp	byte [fpu_sw], 0 ; po FNINIT slowo stanu = 0
	jne	.none
	fnstcw	word [fpu_cw]
	mov	ax, [fpu_cw]
	and	ax, 103Fh
	cmp	ax, 003Fh	; wyjatki zamaskowane, bit 12 = 0
	jne	.none
	mov	al, [cpu_kind]
	cmp	al, 2
	jb	.x87
	je	.x287
	cmp	al, 3
	ja	.inside
	fld1			; 386: 287 czy 387?
	fdiv	dword [fzero]	; 1/0 = +nieskonczonosc
	fld	st0
	fchs			; -nieskonczonosc
	fcompp			; 287 (domkniecie rzutowe): rowne
	fstsw	ax
	sahf
	je	.x287
	mov	al, 3
	ret
.none:	mov	al, 0
	ret
.x87:	mov	al, 1
	ret
.x287:	mov	al, 2
	ret
.inside:
	mov	al, 4
	ret

; ---------------------------------------------------------------------------
; ShowCpuid: producent, sygnatura, nazwa, cechy, rozszerzenia, zegar
ShowCpuid:
	xor	eax, eax
	cpuid
	mov	[max_leaf], eax
	mov	[vendor], ebx	; kolejnosc: EBX, EDX, ECX!
	mov	[vendor+4], edx
	mov	[vendor+8], ecx
	mov	dx, msg_vendor
	call	Print
	mov	dx, vendor
	call	Print
	call	FindVendor	; AL = numer producenta
	mov	[vend_id], al
	mov	dx, msg_none
	mov	si, vend_names
	call	PrintField
	cmp	dword [max_leaf], 1
	jb	near .ext
	mov	eax, 1
	cpuid
	mov	[signature], eax
	mov	[features], edx
	mov	bl, al
	and	bl, 0Fh
	mov	[stepping], bl
	shr	al, 4
	mov	[model], al
	and	ah, 0Fh
	mov	[family], ah
	mov	[level], ah
	mov	dx, msg_family
	call	Print
	movzx	eax, byte [family]
	call	PrintDec
	mov	dl, '/'
	call	PutChar
	movzx	eax, byte [model]
	call	PrintDec
	mov	dx, msg_step
	call	Print
	movzx	eax, byte [stepping]
	call	PrintDec
	mov	dx, msg_sig
	call	Print
	mov	eax, [signature]
	call	PrintHex
	mov	al, [signature+1]
	shr	al, 4
	and	al, 3		; typ: 0 OEM, 1 OverDrive, 2 drugi w MP
	mov	dx, msg_hclose
	mov	si, type_names
	call	PrintField
	mov	dx, msg_name
	call	Print
	call	FindName
	call	Print
	call	NewLine
	cmp	byte [vend_id], 1 ; Pentium Pro: SEP zgloszone, nie dziala
	jne	.feat
	cmp	byte [family], 6
	jne	.feat
	mov	ax, [signature]
	and	ax, 0FFFh
	cmp	ax, 0633h
	jae	.feat
	and	word [features], ~800h
	mov	dx, msg_nosep
	call	Print
.feat:	mov	dx, msg_feat
	call	Print
	mov	eax, [features]
	call	PrintFeatures
.ext:	cmp	byte [vend_id], 1 ; Intel w 1998 nie zna 8000000xh
	je	near .clock
	mov	eax, 80000000h
	cpuid
	cmp	eax, 80000001h
	jb	near .clock
	cmp	eax, 8000FFFFh
	ja	near .clock
	mov	eax, 80000001h
	cpuid
	mov	[ext_feat], edx
	mov	dx, msg_ext
	call	Print
	mov	eax, [ext_feat]
	call	PrintHex
	mov	dx, msg_h
	call	Print
	test	byte [ext_feat+3], 80h ; bit 31: 3DNow! (AMD K6-2)
	jz	.no3d
	mov	dx, msg_3dnow
	call	Print
.no3d:	call	NewLine
.clock:	test	byte [features], 10h ; bit 4: TSC
	jz	.ret
	cmp	byte [opt_nomhz], 0
	jne	.ret
	call	MeasureClock	; EAX = takty TSC w ciagu TICKS
	mov	ebx, PIT_HZ
	mul	ebx		; EDX:EAX = takty * 1193182
	mov	ebx, 65536*TICKS
	div	ebx		; EAX = czestotliwosc w Hz
	add	eax, 50000
	xor	edx, edx
	mov	ebx, 100000
	div	ebx		; EAX = dziesiate czesci MHz
	xor	edx, edx
	mov	ebx, 10
	div	ebx
	push	edx
	push	eax
	mov	dx, msg_clock
	call	Print
	pop	eax
	call	PrintDec
	mov	dl, '.'
	call	PutChar
	pop	eax
	call	PrintDec
	mov	dx, msg_mhz
	call	Print
.ret:	ret

; FindVendor: AL = 1 Intel, 2 AMD, 3 Cyrix, 4 IDT/Centaur, 0 nieznany
FindVendor:
	mov	bx, vend_tab
.v:	mov	al, [bx]
	or	al, al
	jz	.ret
	lea	si, [bx+1]
	mov	di, vendor
	mov	cx, 12
	repe	cmpsb
	je	.ret
	add	bx, 13
	jmp	.v
.ret:	ret

; FindName: DX = nazwa dla (producent, rodzina, model) z tablicy name_tab
FindName:
	mov	si, name_tab
.n:	mov	dx, si
	add	dx, 3		; DX = napis za naglowkiem wpisu
	lodsb
	or	al, al		; 0 = koniec tablicy
	jz	.unk
	cmp	al, [vend_id]
	jne	.nx
	lodsb
	cmp	al, [family]
	jne	.nx
	lodsb
	cmp	al, [model]
	je	.ret
.nx:	mov	si, dx
.sk:	lodsb			; przeskocz napis az do '$'
	cmp	al, '$'
	jne	.sk
	jmp	.n
.unk:	mov	dx, msg_unknown
.ret:	ret

; PrintFeatures: EAX = bity cech; drukuje je szesnastkowo i nazwy ustawionych
PrintFeatures:
	mov	[fbits], eax
	call	PrintHex
	mov	dx, msg_h
	call	Print
	call	NewLine
	mov	dx, msg_indent
	call	Print
	xor	bx, bx		; numer bitu
	xor	bp, bp		; nazw w wierszu
.b:	shr	dword [fbits], 1
	jnc	.nb
	mov	dl, ' '
	call	PutChar
	mov	si, bx
	shl	si, 2
	add	si, feat_names
	cmp	byte [si], ' '
	je	.num
	mov	cx, 4
.c:	lodsb
	cmp	al, ' '
	je	.cnt
	mov	dl, al
	call	PutChar
	loop	.c
	jmp	.cnt
.num:	mov	dl, 'b'		; bit bez nazwy: bNN
	call	PutChar
	movzx	eax, bx
	push	bx
	call	PrintDec
	pop	bx
.cnt:	inc	bp
	cmp	bp, 12
	jb	.nb
	xor	bp, bp
	call	NewLine
	mov	dx, msg_indent
	call	Print
.nb:	inc	bx
	cmp	bx, 32
	jb	.b
	jmp	NewLine

; MeasureClock: EAX = przyrost TSC w ciagu TICKS tykniec zegara BIOS.
; Tyka kanal 0 ukladu 8253: 1193182 Hz / 65536 = 18.2 razy na sekunde.
MeasureClock:
	push	es
	mov	ax, 40h
	mov	es, ax
	sti
	mov	cx, 1		; najpierw zlap poczatek tykniecia
	call	.wait
	rdtsc
	mov	[tsc0], eax
	mov	[tsc0+4], edx
	mov	cx, TICKS
	call	.wait
	rdtsc
	sub	eax, [tsc0]
	sbb	edx, [tsc0+4]
	pop	es
	ret
.wait:	mov	bx, [es:6Ch]	; licznik BIOS pod 0040:006Ch
.same:	cmp	bx, [es:6Ch]
	je	.same
	mov	bx, [es:6Ch]	; kazda zmiana to jedno tykniecie,
	loop	.same		; takze przejscie przez polnoc
	ret

; ParseArgs: opcje z wiersza polecen (PSP:80h), / albo -, male lub duze
ParseArgs:
	mov	si, 81h
	mov	bl, [80h]
	xor	bh, bh
	add	bx, si
.n:	cmp	si, bx
	jae	.ret
	lodsb
	cmp	al, ' '
	jbe	.n
	cmp	al, '/'
	je	.opt
	cmp	al, '-'
	jne	.bad
.opt:	cmp	si, bx
	jae	.bad
	lodsb
	cmp	al, '?'
	je	.help
	and	al, 0DFh
	cmp	al, 'H'
	je	.help
	cmp	al, 'N'
	jne	.bad
	mov	byte [opt_nomhz], 1
	jmp	.n
.help:	mov	byte [opt_help], 1
.ret:	ret
.bad:	mov	dx, msg_bad
	call	Print
	mov	dx, msg_help
	call	Print
	mov	ax, 4CFFh
	int	21h

; PrintField: napis DX, potem napis nr AL z tablicy adresow SI, nowa linia
PrintField:
	xor	ah, ah
	add	ax, ax
	add	si, ax
	call	Print
	mov	dx, [si]
	call	Print
; NewLine, Print (DX = napis z '$'), PutChar (DL), PrintHex/PrintDec (EAX)
NewLine:
	mov	dx, msg_crlf
Print:	mov	ah, 9
	int	21h
	ret
PutChar:
	mov	ah, 2
	int	21h
	ret
PrintHex:
	mov	cx, 8
.h:	rol	eax, 4
	push	eax
	and	al, 0Fh
	add	al, '0'
	cmp	al, '9'
	jbe	.d
	add	al, 7
.d:	mov	dl, al
	call	PutChar
	pop	eax
	loop	.h
	ret
PrintDec:
	mov	ebx, 10
	xor	cx, cx
.q:	xor	edx, edx
	div	ebx
	push	dx
	inc	cx
	or	eax, eax
	jnz	.q
.p:	pop	dx
	add	dl, '0'
	call	PutChar
	loop	.p
	ret

; ---------------------------------------------------------------------------
msg_banner	db 'PROCEK 1.0 - rozpoznawanie procesora. (c) 1998 Kwarc / Brenvald',13,10,13,10,'$'
msg_help	db 'Uzycie: PROCEK [/N] [/?]   /N - bez pomiaru zegara',13,10,'$'
msg_bad		db 'Nieznana opcja.',13,10,'$'
msg_cpu		db 'Procesor      : $'
msg_cyrix	db '                (test 5/2: Cyrix z wylaczonym CPUID)',13,10,'$'
msg_fpu		db 'Koprocesor    : $'
msg_vendor	db 'Producent     : $'
msg_family	db 'Rodzina/model : $'
msg_step	db ', stepping $'
msg_sig		db '  (sygnatura $'
msg_hclose	db 'h)$'
msg_name	db 'Nazwa         : $'
msg_nosep	db '                (bit SEP zgloszony, ale nie dziala)',13,10,'$'
msg_feat	db 'Cechy (EDX)   : $'
msg_ext		db 'Rozszerzone   : $'
msg_3dnow	db ' 3DNow!$'
msg_clock	db 'Zegar (RDTSC) : $'
msg_mhz		db ' MHz',13,10,'$'
msg_unknown	db 'nieznany model$'
msg_h		db 'h$'
msg_indent	db '               $'
msg_crlf	db 13,10
msg_none	db '$'

cpu_names	dw c0, c1, c2, c3, c4, c5
c0		db '8086 lub 8088$'
c1		db '80186 lub 80188$'
c2		db '80286$'
c3		db '80386 (SX lub DX)$'
c4		db '80486 lub zgodny, bez CPUID$'
c5		db 'z instrukcja CPUID$'

fpu_names	dw f0, f1, f2, f3, f4
f0		db 'brak$'
f1		db '8087$'
f2		db '80287$'
f3		db '80387$'
f4		db 'wbudowany w procesor$'

type_names	dw msg_none, t1, t2, msg_none
t1		db ', OverDrive$'
t2		db ', drugi procesor$'

vend_names	dw v0, v1, v2, v3, v4
v0		db ' (nieznany)$'
v1		db ' (Intel)$'
v2		db ' (AMD)$'
v3		db ' (Cyrix)$'
v4		db ' (IDT/Centaur)$'

vend_tab	db 1,'GenuineIntel', 2,'AuthenticAMD', 2,'AMDisbetter!'
		db 3,'CyrixInstead', 4,'CentaurHauls', 0

; producent, rodzina, model, nazwa
name_tab	db 1,4,0,'486DX$'
		db 1,4,1,'486DX$'
		db 1,4,2,'486SX$'
		db 1,4,3,'486DX2$'
		db 1,4,4,'486SL$'
		db 1,4,5,'486SX2$'
		db 1,4,7,'486DX2 WB$'
		db 1,4,8,'486DX4$'
		db 1,4,9,'486DX4 WB$'
		db 1,5,1,'Pentium 60/66$'
		db 1,5,2,'Pentium 75-200$'
		db 1,5,3,'Pentium OverDrive do 486$'
		db 1,5,4,'Pentium MMX$'
		db 1,5,7,'Pentium (mobilny)$'
		db 1,5,8,'Pentium MMX (mobilny)$'
		db 1,6,1,'Pentium Pro$'
		db 1,6,3,'Pentium II (Klamath)$'
		db 1,6,5,'Pentium II, Celeron lub Xeon$'
		db 1,6,6,'Celeron z 128 KB L2 w rdzeniu$'
		db 2,4,3,'Am486DX2$'
		db 2,4,7,'Am486DX2 WB$'
		db 2,4,8,'Am486DX4$'
		db 2,4,9,'Am486DX4 WB$'
		db 2,4,14,'Am5x86$'
		db 2,4,15,'Am5x86 WB$'
		db 2,5,0,'AMD K5 (SSA/5)$'
		db 2,5,1,'AMD K5$'
		db 2,5,2,'AMD K5$'
		db 2,5,3,'AMD K5$'
		db 2,5,6,'AMD K6$'
		db 2,5,7,'AMD K6 (0.25 mikrona)$'
		db 2,5,8,'AMD K6-2$'
		db 3,4,4,'Cyrix MediaGX$'
		db 3,5,2,'Cyrix 6x86$'
		db 3,5,4,'Cyrix MediaGX MMX$'
		db 3,6,0,'Cyrix 6x86MX / M II$'
		db 4,5,4,'IDT WinChip C6$'
		db 4,5,8,'IDT WinChip 2$'
		db 0

; nazwy bitow EDX funkcji 1 po 4 znaki; same spacje = bit bez nazwy (bNN)
feat_names	db 'FPU VME DE  PSE TSC MSR PAE MCE CX8 APIC    SEP MTRRPGE MCA CMOV'
		db '                            MMX                                 '

opt_help	db 0
opt_nomhz	db 0
cpu_kind	db 0
level		db 0
vend_id		db 0
family		db 0
model		db 0
stepping	db 0
fpu_sw		dw 0
fpu_cw		dw 0
fzero		dd 0
max_leaf	dd 0
signature	dd 0
features	dd 0
ext_feat	dd 0
fbits		dd 0
tsc0		dd 0, 0
vendor		times 12 db 0
		db '$'
