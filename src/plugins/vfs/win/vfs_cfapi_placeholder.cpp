// The Windows virtual-files plug-in; its backend arrives with the Cloud Files layer.
