# The kit's DOS pieces in one folder, for dos/dosgame.sh (a game of your own as a DOS .EXE) and
# for the installed kit: the library, the C library subset and the machine services in one
# archive, the start-up object, the loader, the linker script, the image tool, the headers a
# game includes, and the compiler flags. Read after dos/build.mk, from the kit's tree:
#   make -f dos/build.mk -f dos/kit.mk DOS_KIT=DIR dos-kit
DOS_KIT ?= build-dos-kit
DOS_KIT_OBJ := $(filter-out %/entry.o,$(DOS_COMMON_OBJ))
DOS_KIT_HEADERS := $(wildcard dos/libc/include/*) lib/zentar.h lib/machine.h
# The flags without the tree's own include paths: the kit's include folder stands for them,
# and the compiler's own headers are asked of the compiler that builds the game.
DOS_KIT_CXXFLAGS := $(filter-out -nostdinc -isystem dos/libc/include $(GCC_INCLUDE) -Ilib \
  -I$(DOS_OBJ)/include,$(DOS_CXXFLAGS))

.PHONY: dos-kit
dos-kit: $(DOS_KIT)/libzentar-dos.a $(DOS_KIT)/entry.o $(DOS_KIT)/loader.bin $(DOS_KIT)/mkimage \
  $(DOS_KIT)/link.ld $(DOS_KIT)/cxxflags.txt $(DOS_KIT)/include/zentar_version.h

$(DOS_KIT)/libzentar-dos.a: $(DOS_KIT_OBJ)
	@mkdir -p $(dir $@)
	rm -f $@
	ar rcs $@ $^

$(DOS_KIT)/entry.o: $(DOS_OBJ)/dos/libc/src/entry.o
	@mkdir -p $(dir $@)
	cp $< $@

$(DOS_KIT)/loader.bin: $(DOS_OBJ)/loader.bin
	@mkdir -p $(dir $@)
	cp $< $@

$(DOS_KIT)/mkimage: $(DOS_OBJ)/mkimage
	@mkdir -p $(dir $@)
	cp $< $@

$(DOS_KIT)/link.ld: dos/link.ld
	@mkdir -p $(dir $@)
	cp $< $@

$(DOS_KIT)/cxxflags.txt: dos/build.mk dos/kit.mk
	@mkdir -p $(dir $@)
	echo '$(DOS_KIT_CXXFLAGS)' > $@

$(DOS_KIT)/include/zentar_version.h: $(DOS_VERSION_H) $(DOS_KIT_HEADERS)
	@mkdir -p $(dir $@)
	cp $(DOS_KIT_HEADERS) $(dir $@)
	cp $(DOS_VERSION_H) $@
