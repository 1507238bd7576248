// frame and picker tests follow
