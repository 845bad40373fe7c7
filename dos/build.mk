# The DOS build: the programs as DOS executables, from the same sources as the host build, into
# one folder with their data files and README.TXT. Included by the top Makefile (`make dos`).
#   DOS_OUT   the folder (default build-dos)
#   BUILD     the host build that draws the data files (default build)
DOS_OUT ?= build-dos
BUILD ?= build
JOBS ?= 4
# Objects and the test programs stay out of the folder that is shipped.
DOS_OBJ := $(DOS_OUT)-obj
DOS_TOOLS := $(DOS_OBJ)/tests
GCC_INCLUDE := $(shell g++ -print-file-name=include)
LIBGCC := $(shell g++ -m32 -print-libgcc-file-name)

DOS_CXX := g++
DOS_CXXFLAGS := -std=c++20 -m32 -march=i386 -mfpmath=387 -O2 -Wall -Wextra \
  -ffreestanding -fno-exceptions -fno-rtti -fno-tree-loop-distribute-patterns \
  --param=min-pagesize=0 -fno-delete-null-pointer-checks -fno-pie -fno-pic \
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
  -fno-use-cxa-atexit -fcf-protection=none \
  -nostdinc -isystem dos/libc/include -isystem $(GCC_INCLUDE) -Ilib -I$(DOS_OBJ)/include \
  -DZENTAR_DOS=1
# The kit's version header, written from the one version number in CMakeLists.txt.
DOS_VERSION_H := $(DOS_OBJ)/include/zentar_version.h
# Second link base: its low byte is not 0, so every address differs from its first byte.
DOS_DELTA := 0x01000040
DOS_LDFLAGS := -m elf_i386 -nostdlib --no-warn-rwx-segments

DOS_LIB_SRC := $(wildcard lib/*.cpp)
DOS_LIBC_SRC := $(wildcard dos/libc/src/*.cpp)
DOS_MACHINE_SRC := $(filter-out %/sprmake_runtime.cpp,$(wildcard dos/machine/*.cpp))
DOS_COMMON_OBJ := $(patsubst %.cpp,$(DOS_OBJ)/%.o,$(DOS_LIB_SRC) $(DOS_LIBC_SRC) $(DOS_MACHINE_SRC)) \
  $(DOS_OBJ)/dos/libc/src/entry.o $(DOS_OBJ)/dos/machine/interrupt.o
DOS_LIBC_OBJ := $(filter-out $(DOS_OBJ)/lib/%,$(DOS_COMMON_OBJ))

DOS_PROGRAMS := INTRO SCROLL SPRMAKE JOYSTICK GAME MOUSE SOUND MUSIC
INTRO_OBJ := $(DOS_OBJ)/introdemo/introdemo.o $(DOS_COMMON_OBJ)
SCROLL_OBJ := $(DOS_OBJ)/scrolldemo/scrolldemo.o $(DOS_COMMON_OBJ)
JOYSTICK_OBJ := $(DOS_OBJ)/examples/joystick.o $(DOS_COMMON_OBJ)
GAME_OBJ := $(DOS_OBJ)/examples/template/game.o $(DOS_COMMON_OBJ)
MOUSE_OBJ := $(DOS_OBJ)/examples/mouse.o $(DOS_COMMON_OBJ)
SOUND_OBJ := $(DOS_OBJ)/examples/sound.o $(DOS_COMMON_OBJ)
MUSIC_OBJ := $(DOS_OBJ)/examples/music.o $(DOS_COMMON_OBJ)
SPRMAKE_OBJ := $(DOS_OBJ)/sprmake/sprmake.o $(DOS_OBJ)/dos/machine/sprmake_runtime.o $(DOS_LIBC_OBJ)
# Test programs: a bad far pointer, timer ticks in both modes, exceptions on an unusable stack.
FAULT_OBJ := $(DOS_OBJ)/tests/dos/fault.o $(DOS_LIBC_OBJ)
PASSUP_OBJ := $(DOS_OBJ)/tests/dos/passup.o $(DOS_COMMON_OBJ)
BADSTACK_OBJ := $(DOS_OBJ)/tests/dos/badstack.o $(DOS_LIBC_OBJ)
DPMI_OBJ := $(DOS_OBJ)/tests/dos/dpmi_services.o $(DOS_COMMON_OBJ)
FACTS_OBJ := $(DOS_OBJ)/tests/dos/hardware_facts.o $(DOS_COMMON_OBJ)
# The display-start programs, built for the stand-in too (tests/CMakeLists.txt).
PAGEFLIP_OBJ := $(DOS_OBJ)/tests/display/pageflip.o $(DOS_COMMON_OBJ)
HWSCROLL_OBJ := $(DOS_OBJ)/tests/display/hwscroll.o $(DOS_COMMON_OBJ)

# Every program's data files, from programs.txt (paths in the host build).
DOS_DATA := $(sort $(shell sed -n 's/^[^\# ][^ ]* [^ ]* //p' programs.txt))

.PHONY: dos dos-programs dos-data
dos: dos-programs dos-data $(DOS_OUT)/README.TXT

dos-programs: $(addprefix $(DOS_OUT)/,$(addsuffix .EXE,$(DOS_PROGRAMS))) $(DOS_TOOLS)/FAULT.EXE $(DOS_TOOLS)/PASSUP.EXE $(DOS_TOOLS)/BADSTACK.EXE $(DOS_TOOLS)/DPMI.EXE $(DOS_TOOLS)/FACTS.EXE $(DOS_TOOLS)/STATE.COM \
  $(DOS_TOOLS)/PAGEFLIP.EXE $(DOS_TOOLS)/HWSCROLL.EXE

$(DOS_VERSION_H): CMakeLists.txt cmake/zentar_version.h.in scripts/version-header
	scripts/version-header $(dir $@)

$(DOS_OBJ)/%.o: %.cpp | $(DOS_VERSION_H)
	@mkdir -p $(dir $@)
	$(DOS_CXX) $(DOS_CXXFLAGS) $(if $(findstring sprmake,$<),-Isprmake) -c $< -o $@

$(DOS_OBJ)/%.o: %.asm
	@mkdir -p $(dir $@)
	nasm -f elf32 $< -o $@

$(DOS_OBJ)/loader.bin: dos/loader/loader.asm
	@mkdir -p $(dir $@)
	nasm -f bin $< -o $@

$(DOS_OBJ)/mkimage: dos/tools/mkimage.cpp
	@mkdir -p $(dir $@)
	g++ -std=c++20 -O2 -Wall -Wextra $< -o $@

# Link at both bases, refuse instructions a 386 does not have, make the executable.
define dos_link
	ld $(DOS_LDFLAGS) --defsym=BASE=0 -T dos/link.ld -o $@.0.elf $(1)
	ld $(DOS_LDFLAGS) --defsym=BASE=$(DOS_DELTA) -T dos/link.ld -o $@.1.elf $(1)
	@if objdump -d $@.0.elf | grep -Eq '\s(cmov[a-z]*|fcmov[a-z]*|f[u]?comip?|bswap|cmpxchg[0-9a-z]*|xadd|rdtsc|cpuid|endbr32)(\s|$$)'; then \
	  echo "$@: instructions beyond the 386"; objdump -d $@.0.elf | grep -E '\s(cmov[a-z]*|fcmov[a-z]*|f[u]?comip?|bswap|cmpxchg|xadd|rdtsc|cpuid|endbr32)(\s|$$)' | head; exit 1; fi
	objcopy -O binary $@.0.elf $@.0.bin
	objcopy -O binary $@.1.elf $@.1.bin
	$(DOS_OBJ)/mkimage $@ $(DOS_OBJ)/loader.bin $@.0.bin $@.1.bin $(DOS_DELTA)
	@mkdir -p $(DOS_OBJ)/elf && mv $@.0.elf $(DOS_OBJ)/elf/$(notdir $@).elf && rm -f $@.0.bin $@.1.bin $@.1.elf
endef

$(DOS_OUT)/%.EXE: $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$($*_OBJ))

$(DOS_OUT)/INTRO.EXE: $(INTRO_OBJ)
$(DOS_OUT)/SCROLL.EXE: $(SCROLL_OBJ)
$(DOS_OUT)/JOYSTICK.EXE: $(JOYSTICK_OBJ)
$(DOS_OUT)/GAME.EXE: $(GAME_OBJ)
$(DOS_OUT)/MOUSE.EXE: $(MOUSE_OBJ)
$(DOS_OUT)/SOUND.EXE: $(SOUND_OBJ)
$(DOS_OUT)/MUSIC.EXE: $(MUSIC_OBJ)
$(DOS_OUT)/SPRMAKE.EXE: $(SPRMAKE_OBJ)
$(DOS_TOOLS)/FAULT.EXE: $(FAULT_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(FAULT_OBJ))

$(DOS_TOOLS)/PASSUP.EXE: $(PASSUP_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(PASSUP_OBJ))

$(DOS_TOOLS)/BADSTACK.EXE: $(BADSTACK_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(BADSTACK_OBJ))

$(DOS_TOOLS)/DPMI.EXE: $(DPMI_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(DPMI_OBJ))

$(DOS_TOOLS)/FACTS.EXE: $(FACTS_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(FACTS_OBJ))

$(DOS_TOOLS)/PAGEFLIP.EXE: $(PAGEFLIP_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(PAGEFLIP_OBJ))

$(DOS_TOOLS)/HWSCROLL.EXE: $(HWSCROLL_OBJ) $(DOS_OBJ)/loader.bin $(DOS_OBJ)/mkimage dos/link.ld
	@mkdir -p $(dir $@)
	$(call dos_link,$(HWSCROLL_OBJ))

# The data files come from the host build, which draws them.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

dos-data: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zentar_data game_art
	@mkdir -p $(DOS_OUT)
	for f in $(DOS_DATA); do cp $(BUILD)/$$f $(DOS_OUT)/$$(basename $$f | tr a-z A-Z); done

$(DOS_OUT)/README.TXT: dos/README.TXT
	@mkdir -p $(dir $@)
	sed 's/$$/\r/' $< > $@


$(DOS_TOOLS)/STATE.COM: tests/dos/state.asm
	@mkdir -p $(dir $@)
	nasm -f bin $< -o $@
