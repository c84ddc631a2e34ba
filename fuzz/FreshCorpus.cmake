# cmake -DSEEDS=dir -DCORPUS=dir -P FreshCorpus.cmake: CORPUS becomes a fresh copy of SEEDS,
# so every fuzz run starts from the committed seeds and never writes into the sources.
file(REMOVE_RECURSE "${CORPUS}")
file(MAKE_DIRECTORY "${CORPUS}")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${CORPUS}")
