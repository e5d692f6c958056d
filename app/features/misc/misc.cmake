# Training pictures: the uploads page and the one store of their labels,
# selection, draft and queue (the picture editor is a shared widget).
halvix_feature(misc)
