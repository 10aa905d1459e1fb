nasm -f bin -o procek.com procek.asm
