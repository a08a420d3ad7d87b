/** Import rules of the page; `make test` runs them (npm run lint). */
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'Two modules that need each other are one module, or need a third below them.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'engine-stays-below',
      severity: 'error',
      comment: 'The engine is pure drawing and text logic: it never reaches up into AI logic or the studio shell.',
      from: { path: '^src/engine/' },
      to: { path: '^src/(shell|ai)/' },
    },
    {
      name: 'ai-stays-below-shell',
      severity: 'error',
      comment: 'AI logic runs without the DOM and the studio: the shell calls it, never the other way.',
      from: { path: '^src/ai/' },
      to: { path: '^src/shell/' },
    },
    {
      name: 'features-meet-through-their-doors',
      severity: 'error',
      comment:
        'A shell feature folder uses another only through the modules meant to be shared; the frame puts the features together, ' +
        'so it may use any of them.',
      from: { path: '^src/shell/([^/]+)/', pathNot: '^src/shell/frame/' },
      to: {
        path: '^src/shell/[^/]+/',
        pathNot: [
          '^src/shell/$1/',
          '^src/shell/host/(bridge|host-types)[.]ts$',
          '^src/shell/frame/(toast|keys|keyboard|platform|version|hidden-release)[.]ts$',
          '^src/shell/storage/(storage|session|session-keeper)[.]ts$',
          '^src/shell/export/(exports|outputs|encode|titles|browser-side|pdf)[.]ts$',
          '^src/shell/preview/(preview|render-options|deck-images)[.]ts$',
          '^src/shell/gallery/(changers|tile-queue)[.]ts$',
          '^src/shell/panels/common/',
          '^src/shell/panels/style/style-edits[.]ts$',
          '^src/shell/media/(use-media|media-rules|use-photo-paste)[.]ts$',
          '^src/shell/editor/formatting[.]ts$',
          '^src/shell/ai/AISettingsTab[.]tsx$',
        ],
      },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default', 'types'] },
  },
};
