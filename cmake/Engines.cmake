# whisper.cpp and llama.cpp sharing one ggml; filled in with the engine build.
