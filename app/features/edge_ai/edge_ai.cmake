halvix_feature(edge_ai USES shortcuts voice_ai)
