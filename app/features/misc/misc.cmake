# Training pictures: the picture editor, the uploads page and the one store
# of their labels, selection, draft and queue.
halvix_feature(misc)
