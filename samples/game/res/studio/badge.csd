<GameFile>
  <PropertyGroup Name="badge" Type="Node" Version="3.10.0.0" />
  <Content ctype="GameProjectContent">
    <Content>
      <ObjectData Name="badge" Tag="40" ctype="GameNodeObjectData">
        <Size X="0" Y="0" />
        <Children>
          <AbstractNodeData Name="left star" Tag="41" ctype="SpriteObjectData">
            <Position X="-40" Y="0" />
            <Scale ScaleX="4" ScaleY="4" />
            <AnchorPoint ScaleX="0.5" ScaleY="0.5" />
            <CColor A="255" R="255" G="220" B="120" />
            <FileData Type="Normal" Path="res/star.png" />
          </AbstractNodeData>
          <AbstractNodeData Name="right star" Tag="42" ctype="SpriteObjectData">
            <Position X="40" Y="0" />
            <Scale ScaleX="4" ScaleY="4" />
            <AnchorPoint ScaleX="0.5" ScaleY="0.5" />
            <CColor A="255" R="120" G="220" B="255" />
            <FileData Type="Normal" Path="res/star.png" />
          </AbstractNodeData>
        </Children>
      </ObjectData>
    </Content>
  </Content>
</GameFile>
